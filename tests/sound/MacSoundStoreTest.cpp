/*
 * Checks how the store turns the files it shares with the helper into values, status and gain, and
 * what its writers leave on disk. The tests put files into a fresh folder, ask the folder for a
 * store and compare the result, often row by row from a table. Time is passed in as the fixed Now
 * or an offset from it, and whether a process lives is a number handed to the folder, so no helper
 * has to run. Saved values win over the older configuration, and a save removes the draft only
 * once it has succeeded.
 */
#include "sound/MacSoundStore.h"

#include "SoundFolder.h"
#include "sound/SoundFileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A whole number of seconds, so offsets such as 0.5 and 6.25 are exact in binary and appear in the
// JSON digit for digit.
constexpr double Now = 1'800'000'000.0;

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

mode_t modeOf(const QString& path)
{
    // lstat looks at the entry itself, so a link would not pass for its target. The struct starts
    // zeroed, and a missing file then gives mode 0, which fails the 0600 checks.
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Finds temporary files left in the top folder, hidden ones included, by the .tmp in their names;
// other hidden files don't count.
bool noDotFiles(const SoundFolder& folder)
{
    return QDir(folder.root()).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).filter(u".tmp"_s).isEmpty();
}

TEST(MacSoundStore, legacyValuesFollowTheMergedConfiguration)
{
    struct Case {
        const char* name;
        QJsonObject config;
        // Overrides config.json key by key: in localWinsKeyByKey the duck factor 0.2 comes from
        // here, while the cutoff of 1000 still comes from config.json.
        QJsonObject local;
        MacSoundValues legacy;
    };
    // The level fits 100 × duck factor × 10^(gain / 20), capped at 100: 6 dB is about 1.995, times
    // 0.25 gives 50. A duck factor clamped to 1 with no gain set gives 79, so an unset gain acts
    // as about −2 dB, or 0.794, and 0.2 × 0.794 gives 16. Muffle runs on a logarithmic scale from
    // 100 at 250 Hz to 0 at 20,000 Hz: for 1000 Hz, ln(20) / ln(80) = 0.684 gives 68. Values of
    // the wrong type count as unset.
    const Case cases[] = {
        {"noConfiguration", {}, {}, {100, 28, 80}},
        {"localWinsKeyByKey", {{u"duck_factor"_s, 0.5}, {u"bgfx_cutoff_hz"_s, 1000}}, {{u"duck_factor"_s, 0.2}},
         {100, 16, 68}},
        {"cornerAtTheBottom", {{u"bgfx_cutoff_hz"_s, 250}}, {}, {100, 28, 100}},
        {"cornerAtTheTop", {{u"bgfx_cutoff_hz"_s, 20000}}, {}, {100, 28, 0}},
        {"cornerAboveTheTop", {{u"bgfx_cutoff_hz"_s, 30000}}, {}, {100, 28, 0}},
        {"cornerBelowItsFloor", {{u"bgfx_cutoff_hz"_s, 10}}, {}, {100, 28, 100}},
        {"productCappedAtOne", {{u"bgfx_gain_db"_s, 6}, {u"duck_factor"_s, 1}}, {}, {100, 100, 80}},
        {"gainClampedAtSixDb", {{u"bgfx_gain_db"_s, 1e300}, {u"duck_factor"_s, 0.25}}, {}, {100, 50, 80}},
        {"gainClampedAtMinusSixty", {{u"bgfx_gain_db"_s, -1e300}, {u"duck_factor"_s, 1}}, {}, {100, 0, 80}},
        {"duckClamped", {{u"duck_factor"_s, 7}}, {}, {100, 79, 80}},
        {"wrongTypesIgnored", {{u"duck_factor"_s, u"0.5"_s}, {u"bgfx_cutoff_hz"_s, true}}, {}, {100, 28, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundFolder folder;
        // An empty object stands for no file at all, not for an empty file.
        if (!c.config.isEmpty())
            folder.write(u"config.json"_s, json(c.config));
        if (!c.local.isEmpty())
            folder.write(u"config.local.json"_s, json(c.local));
        EXPECT_EQ(folder.store().legacyValues(), c.legacy);
    }
}

TEST(MacSoundStore, readMixKeepsValidEntriesRoundedAndClamped)
{
    struct Case {
        const char* name;
        QByteArray file;
        QMap<QString, int> mix;
    };
    // A version other than the number 1 rejects the whole file, while a bad value drops only its
    // own entry. Numbers are rounded, then kept in range: 62.5 becomes 63, −62.5 ends at 0, and
    // the voice volume never falls below 10. Clamping has a limit too: 999999999 still becomes
    // 100, but 1e9 is dropped.
    const Case cases[] = {
        {"plain", R"({"muffle":50})", {{u"muffle"_s, 50}}},
        {"versionOne", R"({"version":1,"muffle":50})", {{u"muffle"_s, 50}}},
        {"versionTwo", R"({"version":2,"muffle":50})", {}},
        {"versionTrue", R"({"version":true,"muffle":50})", {}},
        {"booleanValue", R"({"muffle":true,"background_level":20})", {{u"background_level"_s, 20}}},
        {"halfRoundsUp", R"({"muffle":62.5})", {{u"muffle"_s, 63}}},
        {"negativeClamped", R"({"muffle":-62.5})", {{u"muffle"_s, 0}}},
        {"voiceFloor", R"({"voice_volume":5})", {{u"voice_volume"_s, 10}}},
        {"hugeRefused", R"({"muffle":1e9,"voice_volume":999999999})", {{u"voice_volume"_s, 100}}},
        {"notAnObject", "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundFolder folder;
        folder.write(u"sound-mix.json"_s, c.file);
        EXPECT_EQ(folder.store().readMix(), c.mix);
    }
}

TEST(MacSoundStore, valuesTakeTheLegacyOnesWhereTheFileIsSilent)
{
    const SoundFolder folder;
    folder.write(u"config.json"_s, R"({"duck_factor":0.5})");
    folder.write(u"sound-mix.json"_s, R"({"muffle":50})");
    // The background level comes from the configuration, 0.5 × 0.794 ≈ 0.40, while the muffle of
    // 50 in the mix file wins over the older 80.
    EXPECT_EQ(folder.store().values(), (MacSoundValues{100, 40, 50}));
}

TEST(MacSoundStore, writersProduceTheExactBytesTheHelperReads)
{
    const SoundFolder folder;
    const MacSoundStore store = folder.store();
    // A value is written if it differs from the older configuration or its key is already in the
    // file. The voice volume of 100 meets neither condition here and stays out.
    store.writeMix({100, 20, 75});
    EXPECT_EQ(folder.read(u"sound-mix.json"_s), R"({"background_level":20,"muffle":75})");
    EXPECT_EQ(modeOf(folder.path(u"sound-mix.json"_s)), 0600u);

    const SoundFolder voice;
    voice.write(u"sound-mix.draft.json"_s, "{}");
    voice.store().writeMix({80, 28, 80});
    EXPECT_EQ(voice.read(u"sound-mix.json"_s), R"({"voice_volume":80})");
    EXPECT_FALSE(voice.exists(u"sound-mix.draft.json"_s));
    voice.store().writeMix({100, 28, 80});
    EXPECT_EQ(voice.read(u"sound-mix.json"_s), R"({"voice_volume":100})") << "the key is in the file now";

    const SoundFolder legacy;
    legacy.write(u"sound-mix.draft.json"_s, "{}");
    // Nothing differs and no file exists, so none is made, yet the save counts as done and the
    // draft goes.
    legacy.store().writeMix({100, 28, 80});
    EXPECT_FALSE(legacy.exists(u"sound-mix.json"_s));
    EXPECT_FALSE(legacy.exists(u"sound-mix.draft.json"_s));

    // The second argument is the moment of expiry itself, not a duration. The keys come out in
    // alphabetical order, as QJsonObject keeps them.
    store.writeDraft({100, 35, 75}, Now + 6.25);
    EXPECT_EQ(folder.read(u"sound-mix.draft.json"_s), R"({"background_level":35,"expires":1800000006.25,"muffle":75})");
    store.writePreviewRequest(u"0A1B2C3D-0000-4000-8000-00000000000F"_s, Now + 0.5);
    EXPECT_EQ(folder.read(u"tap-preview.json"_s),
              R"({"created":1800000000.5,"id":"0A1B2C3D-0000-4000-8000-00000000000F","version":1})");
    EXPECT_EQ(modeOf(folder.path(u"tap-preview.json"_s)), 0600u);
    EXPECT_TRUE(noDotFiles(folder));
}

TEST(MacSoundStore, aWriteReplacesALinkAtItsDestinationAndLeavesItsTargetAlone)
{
    const SoundFolder folder;
    folder.write(u"elsewhere"_s, "kept");
    // A relative target is resolved from the link's own folder, so this points at the file written
    // above.
    ASSERT_TRUE(QFile::link(u"elsewhere"_s, folder.path(u"sound-mix.json"_s)));
    folder.store().writeMix({100, 20, 80});
    EXPECT_FALSE(QFileInfo(folder.path(u"sound-mix.json"_s)).isSymLink());
    EXPECT_EQ(folder.read(u"sound-mix.json"_s), R"({"background_level":20})");
    // Writing through the link would have changed this file; the save puts a new file in the
    // link's place instead.
    EXPECT_EQ(folder.read(u"elsewhere"_s), "kept");
}

TEST(MacSoundStore, aFailedSaveThrowsItsCodeAndKeepsTheDraft)
{
    {
        const SoundFolder folder;
        const MacSoundStore store = folder.store();
        ASSERT_TRUE(QDir(folder.root()).removeRecursively());  // even root cannot create in a removed folder
        try {
            store.writeMix({100, 20, 80});
            FAIL() << "no error";
        } catch (const MacSoundFileError& error) {
            // A parent folder that is gone is reported with the same code as missing rights.
            EXPECT_EQ(error.code(), MacSoundFileError::Code::fileWriteNoPermission);
        }
    }
    const SoundFolder folder;
    folder.write(u"sound-mix.draft.json"_s, "{}");
    ASSERT_TRUE(QDir(folder.root()).mkdir(u"sound-mix.json"_s));  // a rename onto a folder fails
    try {
        folder.store().writeMix({100, 20, 80});
        FAIL() << "no error";
    } catch (const MacSoundFileError& error) {
        EXPECT_EQ(error.code(), MacSoundFileError::Code::fileWriteUnknown);
    }
    // The draft is the only copy of the edit on disk after a failed save, so it must survive.
    EXPECT_TRUE(folder.exists(u"sound-mix.draft.json"_s));
    EXPECT_TRUE(noDotFiles(folder));
}

TEST(MacSoundStore, anExpiredOrUnreadableDraftIsRemovedOnlyWhenReadable)
{
    struct Case {
        const char* name;
        QByteArray draft;
        bool kept;
    };
    // A draft whose expiry equals the current time is already expired, and one without an expiry
    // counts as expired too. The last row is 13 bytes of JSON padded with spaces to 65,537, one
    // more than 64 KiB: its expiry of 0 is long past, but it is too large to be read and so is
    // left alone.
    const Case cases[] = {
        {"expiringNow", R"({"expires":1800000000})", false},
        {"stillValid", R"({"expires":1800000000.5})", true},
        {"withoutExpiry", R"({"muffle":3})", false},
        {"tooLargeToRead", QByteArray(R"({"expires":0})") + QByteArray(65'537 - 13, ' '), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundFolder folder;
        folder.write(u"sound-mix.draft.json"_s, c.draft);
        folder.store().removeExpiredDraft(Now);
        EXPECT_EQ(folder.exists(u"sound-mix.draft.json"_s), c.kept);
    }
}

TEST(MacSoundStore, heartbeatAndTapStatusFollowTheHelpersFiles)
{
    const QJsonObject fresh{{u"pid"_s, 4242}, {u"ts"_s, Now - 1}, {u"live"_s, true}, {u"permission"_s, u"granted"_s},
                            {u"device"_s, u"Desk"_s}};
    // Lays the changes over the fresh heartbeat, so a row names only what it varies. A null value
    // stays in the JSON as null; it doesn't remove the key.
    const auto with = [&](const QJsonObject& changes) {
        QJsonObject beat = fresh;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            beat.insert(it.key(), it.value());
        return json(beat);
    };
    struct Case {
        const char* name;
        QByteArray heartbeat;  // empty: none
        // The error number from looking up the process, 0 for none. EPERM means that it exists but
        // belongs to another user, so it counts as alive; ESRCH means that there is no such
        // process.
        int liveness = 0;
        bool fresh = true;
        MacTapStatus status;
        // These last three keep their defaults in the rows that leave them out: no stop marker,
        // helper installed, effect switched on.
        bool stopMarker = false;
        bool unit = true;
        QByteArray config = R"({"bgfx":true})";
    };
    const MacTapStatus live = MacTapStatus::live(u"Desk"_s);
    const MacTapStatus notRunning = MacTapStatus::of(MacTapStatus::Case::notRunning);
    const MacTapStatus starting = MacTapStatus::of(MacTapStatus::Case::starting);
    // A missing unit or a switched-off effect decides the status even over a fresh, live
    // heartbeat. After that a denied permission wins over live, and live wins over the rest. The
    // stop marker matters only without a fresh heartbeat, where it turns not running into stopped.
    // Fresh means less than 3 s old, not in the future and with a usable pid: 2147483647 is
    // refused, 12.9 is accepted. The number 1 passes for true in live and bgfx, the text "true"
    // doesn't.
    const Case cases[] = {
        {"fresh", with({}), 0, true, live},
        {"twoPointNineOld", with({{u"ts"_s, Now - 2.9}}), 0, true, live},
        {"threeOld", with({{u"ts"_s, Now - 3.0}}), 0, false, notRunning},
        {"fromTheFuture", with({{u"ts"_s, Now + 0.5}}), 0, false, notRunning},
        {"farewell", with({{u"ts"_s, 0}}), 0, false, notRunning},
        {"pidTop", with({{u"pid"_s, 2147483647}}), 0, false, notRunning},
        {"pidFraction", with({{u"pid"_s, 12.9}}), 0, true, live},
        {"pidMissing", with({{u"pid"_s, QJsonValue::Null}}), 0, false, notRunning},
        {"otherUsersProcess", with({}), EPERM, true, live},
        {"goneProcess", with({}), ESRCH, false, notRunning},
        {"goneWithStopMarker", with({}), ESRCH, false, MacTapStatus::of(MacTapStatus::Case::stopped), true},
        {"stopMarkerOverLive", with({}), 0, true, live, true},
        {"pendingNotLive", with({{u"permission"_s, u"pending"_s}, {u"live"_s, false}}), 0, true,
         MacTapStatus::permission(true)},
        {"unknownNotLive", with({{u"permission"_s, u"unknown"_s}, {u"live"_s, false}}), 0, true, starting},
        {"deniedButLive", with({{u"permission"_s, u"denied"_s}}), 0, true, MacTapStatus::permission(false)},
        {"permissionIsCaseSensitive", with({{u"permission"_s, u"Denied"_s}}), 0, true, live},
        {"liveAsNumberOne", with({{u"live"_s, 1}}), 0, true, live},
        {"liveAsText", with({{u"live"_s, u"true"_s}}), 0, true, starting},
        {"noHeartbeat", {}, 0, false, notRunning},
        {"unitMissing", with({}), 0, true, MacTapStatus::of(MacTapStatus::Case::notInstalled), false, false},
        {"bgfxOff", with({}), 0, true, MacTapStatus::of(MacTapStatus::Case::off), false, true, R"({"bgfx":false})"},
        {"bgfxAsOne", with({}), 0, true, live, false, true, R"({"bgfx":1})"},
        {"bgfxAsText", with({}), 0, true, MacTapStatus::of(MacTapStatus::Case::off), false, true,
         R"({"bgfx":"true"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundFolder folder;
        if (!c.heartbeat.isEmpty())
            folder.write(u"tap-heartbeat"_s, c.heartbeat);
        if (c.stopMarker)
            folder.write(u"tap-stop"_s, {});
        if (!c.unit)
            folder.removeUnit();
        folder.write(u"config.json"_s, c.config);
        const MacSoundStore store = folder.store(c.liveness);
        const std::optional<MacSoundStore::Heartbeat> reading = store.heartbeat(Now);
        EXPECT_EQ(reading.has_value(), c.fresh);
        EXPECT_EQ(store.tapStatus(Now), c.status);
    }
}

TEST(MacSoundStore, aHeartbeatReadingCarriesItsFieldsOrTheirDefaults)
{
    const SoundFolder folder;
    // The pid loses its fraction, and bgfx as 0 reads as false. The keys live, permission and
    // device are absent, so the checks below show their defaults.
    folder.write(u"tap-heartbeat"_s, R"({"pid":12.9,"ts":1799999999,"bgfx":0,"preview":{"id":"A","state":"playing"}})");
    const std::optional<MacSoundStore::Heartbeat> reading = folder.store().heartbeat(Now);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->pid, 12);
    EXPECT_EQ(reading->at, Now - 1);
    EXPECT_FALSE(reading->live);
    EXPECT_EQ(reading->bgfx, false);
    EXPECT_EQ(reading->permission, u"unknown"_s);
    EXPECT_EQ(reading->device, QString());
    EXPECT_EQ(reading->preview.value(u"state"_s), u"playing"_s);
}

TEST(MacSoundStore, speakingIsARegularFileNeverALink)
{
    const SoundFolder folder;
    EXPECT_FALSE(folder.store().isSpeaking());
    folder.write(u"elsewhere"_s, {});
    // The link leads to a regular file that exists, so a check that followed links would wrongly
    // report speech.
    QFile::link(u"elsewhere"_s, folder.path(u"speaking"_s));
    EXPECT_FALSE(folder.store().isSpeaking());
    QFile::remove(folder.path(u"speaking"_s));
    folder.write(u"speaking"_s, {});
    EXPECT_TRUE(folder.store().isSpeaking());
}

TEST(MacSoundStore, theVoiceGainFollowsTheVolumeAndTheClampedOutputGain)
{
    struct Case {
        const char* name;
        QByteArray config;
        int volume;
        double gainDb;
    };
    // The volume gives 40 × log10(volume / 100) dB, but no less than −40: volume 1 would come to
    // −80. The output gain is clamped to between −60 and 24 and added after that floor, so volume
    // 10 with the lowest output gain gives −40 − 60 = −100.
    const Case cases[] = {
        {"full", "{}", 100, 0},
        {"half", "{}", 50, 40 * std::log10(0.5)},
        {"floor", "{}", 1, -40},
        {"withOutputGain", R"({"output_gain_db":3})", 100, 3},
        {"outputGainClampedHigh", R"({"output_gain_db":1e300})", 100, 24},
        {"outputGainClampedLow", R"({"output_gain_db":-1e300})", 10, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundFolder folder;
        folder.write(u"config.json"_s, c.config);
        EXPECT_NEAR(folder.store().voiceGainDb(c.volume), c.gainDb, 1e-9);
    }
}

}  // namespace
