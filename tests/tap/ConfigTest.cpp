/*
 * Checks how settings get from JSON files into Config and SoundOverrides. The first tests feed
 * text straight to parseConfig; the later ones write files into a fresh TempDir and go through
 * loadConfig, readObject or soundOverrides, so type checks, clamping, merging and file limits are
 * covered separately. Bad input is expected to give defaults or no override, not an error. Time is
 * passed in as an argument, which keeps the draft's expiry independent of the real clock.
 */
#include "Config.h"
#include "ReadObject.h"
#include "TapTestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

namespace {

// The pretended current time in seconds; draft expiry times below are built relative to it.
constexpr double Now = 1'800'000'000.0;

// Text that does not parse, or whose top level is not an object, yields an empty object here, so
// parseConfig then sees no keys at all.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

TEST(Config, parseConfigReadsEachKeyWithItsDefaultAndRange)
{
    struct Case {
        const char* name;
        const char* json;
        // A pointer to the member under test, applied below with .*c.field, lets one table cover
        // many settings of type double.
        double Config::*field;
        double expected;
    };
    // Two outcomes must stay apart. A number outside its range is clamped to the nearest bound: q
    // 0.01 becomes 0.1 and 50 becomes 2. A value of the wrong type falls back to the default
    // instead: the string "1.2" gives 0.8, and true as a gain gives -2, not 1. The cutoff has a
    // floor of 40 but no ceiling at 1e300, and 1e999, which no double can hold, leaves the duck
    // default of 0.35.
    const Case cases[] = {
        {"defaultCutoff", "{}", &Config::cutoff, 600},
        {"cutoffBelowFloor", R"({"bgfx_cutoff_hz": 10})", &Config::cutoff, 40},
        {"hugeCutoffKept", R"({"bgfx_cutoff_hz": 1e300})", &Config::cutoff, 1e300},
        {"roomAtOne", R"({"bgfx_room": 1})", &Config::room, 0.9},
        {"negativeDuck", R"({"duck_factor": -0.2})", &Config::duck, 0},
        {"qAsString", R"({"bgfx_q": "1.2"})", &Config::q, 0.8},
        {"qTiny", R"({"bgfx_q": 0.01})", &Config::q, 0.1},
        {"qFifty", R"({"bgfx_q": 50})", &Config::q, 2},
        {"gainAsBoolean", R"({"bgfx_gain_db": true})", &Config::gainDb, -2},
        {"gainFortyDecibels", R"({"bgfx_gain_db": 40})", &Config::gainDb, 6},
        {"gainFarBelow", R"({"bgfx_gain_db": -500})", &Config::gainDb, -60},
        {"outputGainHigh", R"({"output_gain_db": 100})", &Config::outputGainDb, 24},
        {"outputGainLow", R"({"output_gain_db": -100})", &Config::outputGainDb, -60},
        {"attackZero", R"({"bgfx_attack_ms": 0})", &Config::attackMs, 1},
        {"releaseNull", R"({"bgfx_release_ms": null})", &Config::releaseMs, 900},
        {"diffuseAboveOne", R"({"bgfx_diffuse": 3})", &Config::diffuse, 1},
        {"numberTooLargeForDouble", R"({"duck_factor": 1e999})", &Config::duck, 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseConfig(json(c.json)).*c.field, c.expected);
    }
}

TEST(Config, bgfxIsTrueOnlyForTrueOrOne)
{
    // JSON does not tell 1 from 1.0, so both switch it on. Other numbers and the string "true" do
    // not count as true.
    const std::pair<const char*, bool> cases[] = {
        {R"({"bgfx": true})", true},    {R"({"bgfx": 1})", true},        {R"({"bgfx": 1.0})", true},
        {R"({"bgfx": false})", false},  {R"({"bgfx": "true"})", false},  {R"({"bgfx": 2})", false},
        {R"({})", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseConfig(json(text)).configuredBgfx, expected);
    }
}

TEST(Config, outputDeviceIsTrimmedOfSpacesAndTabsAndLowerCased)
{
    EXPECT_EQ(parseConfig(json("{\"output_device\": \"  MacBook Pro Speakers\\t\"}")).outputDevice,
              "macbook pro speakers");
    // Only spaces and tabs are trimmed, so the newline survives and such a name would not equal a
    // plain "desk". The doubled backslash leaves the escape for the JSON parser to turn into the
    // real character.
    EXPECT_EQ(parseConfig(json("{\"output_device\": \"Desk\\n\"}")).outputDevice, "desk\n");
    EXPECT_EQ(parseConfig(json(R"({"output_device": 7})")).outputDevice, "");
}

TEST(Config, loadConfigMergesTheLocalFileKeyByKey)
{
    const TempDir dir;
    writeFile(dir.file("config.json"), R"({"bgfx": true, "bgfx_q": 1.5})");
    writeFile(dir.file("config.local.json"), R"({"bgfx": false})");
    const Config config = loadConfig(dir.path(), Now);
    EXPECT_FALSE(config.configuredBgfx);
    // The local file names only bgfx, so q must still come from config.json; replacing the whole
    // object would bring back the default 0.8.
    EXPECT_EQ(config.q, 1.5);
    EXPECT_FALSE(config.stoppedByOwner);

    writeFile(dir.file("config.local.json"), R"({"bgfx": true})");
    // The marker counts by its presence, since it is written empty. It leaves configuredBgfx as
    // the files set it and only turns the effective bgfx() off, so the two values must not be used
    // interchangeably.
    writeFile(dir.file("tap-stop"), "");
    const Config stopped = loadConfig(dir.path(), Now);
    EXPECT_TRUE(stopped.configuredBgfx);
    EXPECT_TRUE(stopped.stoppedByOwner);
    EXPECT_FALSE(stopped.bgfx());
}

TEST(Config, noFilesGiveTheDefaults)
{
    const TempDir dir;
    const Config config = loadConfig(dir.path(), Now);
    EXPECT_EQ(config, Config());
    EXPECT_FALSE(config.bgfx());
}

// Each configuration file is read by the shared files' rule: no link, regular, 1 byte to 1 MiB.
TEST(Config, configurationFilesAreReadBoundedWithoutLinksOrBlocking)
{
    const std::string on = R"({"bgfx": true})";
    struct Case {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer; the folder and the JSON text therefore arrive as arguments.
        void (*make)(const TempDir&, const std::string&);
        bool expectedBgfx;
        bool linked;
    };
    // Apart from the empty file and the array, the JSON written would switch bgfx on, and the
    // default is off, so false shows that the file was refused. The FIFO has no writer: an
    // ordinary blocking open for reading would hang the test there rather than fail it.
    const Case cases[] = {
        {"plainFile", [](const TempDir& d, const std::string& j) { writeFile(d.file("config.json"), j); }, true, false},
        {"exactlyOneMebibyte",
         [](const TempDir& d, const std::string& j) { writeFile(d.file("config.json"), paddedJson(j, CONFIG_LIMIT)); },
         true, false},
        {"oneByteMore",
         [](const TempDir& d, const std::string& j) {
             writeFile(d.file("config.json"), paddedJson(j, CONFIG_LIMIT + 1));
         },
         false, false},
        {"symbolicLink",
         [](const TempDir& d, const std::string& j) {
             writeFile(d.file("real.json"), j);
             makeLink(d.file("real.json"), d.file("config.json"));
         },
         false, true},
        {"fifoWithoutWriter", [](const TempDir& d, const std::string&) { makeFifo(d.file("config.json")); }, false, false},
        {"folder", [](const TempDir& d, const std::string&) { ::mkdir(d.file("config.json").c_str(), 0700); }, false,
         false},
        {"emptyFile", [](const TempDir& d, const std::string&) { writeFile(d.file("config.json"), ""); }, false, false},
        {"notAnObject", [](const TempDir& d, const std::string&) { writeFile(d.file("config.json"), "[true]"); }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        c.make(dir, on);
        LinkedFiles linked;
        const Config config = loadConfig(dir.path(), Now, &linked);
        EXPECT_EQ(config.configuredBgfx, c.expectedBgfx);
        // Only a refused symbolic link is reported by name. Files rejected for their size, kind or
        // content leave the list empty, so a caller can tell a link from other refusals.
        EXPECT_EQ(linked, c.linked ? LinkedFiles{"config.json"} : LinkedFiles{});
    }
}

TEST(Config, readObjectTakesOneToLimitBytes)
{
    const TempDir dir;
    const std::string path = dir.file("sound-mix.json");
    // Called without a limit, readObject accepts 65536 bytes and refuses 65537. It returns just an
    // empty optional on refusal, while readBounded also tells too large, empty and missing apart.
    writeFile(path, paddedJson(R"({"muffle": 1})", 65536));
    EXPECT_TRUE(readObject(path).has_value());
    writeFile(path, paddedJson(R"({"muffle": 1})", 65537));
    EXPECT_FALSE(readObject(path).has_value());
    EXPECT_EQ(readBounded(path, 65536).outcome, FileRead::tooLarge);
    writeFile(path, "");
    EXPECT_EQ(readBounded(path, 65536).outcome, FileRead::empty);
    EXPECT_EQ(readBounded(dir.file("missing"), 65536).outcome, FileRead::missing);
}

TEST(Config, soundOverridesFollowTheSavedFileAndTheDraftLease)
{
    struct Case {
        const char* name;
        const char* saved;  // nullptr: no file
        std::string draft;  // empty: no file
        SoundOverrides expected;
    };
    // Builds a draft whose lease ends the given number of seconds from Now. The rest argument
    // begins with its own comma, or is empty for a draft that carries no values.
    const auto draftExpiring = [](double in, const char* rest) {
        return "{\"expires\": " + std::to_string(Now + in) + rest + "}";
    };
    // Expected values are voice, background, muffle and source. Fractions round before use, so
    // 55.5 becomes 56, and a voice below 10 is raised to 10; yet 1e9 is dropped rather than
    // clamped. A draft counts only while its expiry lies after Now and at most 30 seconds ahead: 0
    // and 30.5 are refused, 30 is taken. It replaces the saved values key by key, giving 80, 20,
    // 60, and without values of its own it leaves the source as "saved".
    const Case cases[] = {
        {"noFiles", nullptr, "", {}},
        {"versionTwoIgnored", R"({"version": 2, "muffle": 50})", "", {}},
        {"versionTrueIgnored", R"({"version": true, "muffle": 50})", "", {}},
        {"versionOneAccepted", R"({"version": 1.0, "muffle": 50})", "", {{}, {}, 50, "saved"}},
        {"noVersionAccepted", R"({"muffle": 50})", "", {{}, {}, 50, "saved"}},
        {"rounding", R"({"voice_volume": 55.5, "background_level": 100.4, "muffle": -0.5})", "",
         {56, 100, 0, "saved"}},
        {"clampedVoice", R"({"voice_volume": 5})", "", {10, {}, {}, "saved"}},
        {"negativeHalfVoice", R"({"voice_volume": -0.5})", "", {10, {}, {}, "saved"}},
        {"magnitudeOfAMillionFold", R"({"voice_volume": 1e9, "muffle": true})", "", {}},
        {"draftOverridesOneValue", R"({"voice_volume": 80, "background_level": 50, "muffle": 60})",
         draftExpiring(5, R"(, "background_level": 20)"), {80, 20, 60, "draft"}},
        {"draftExpiringNow", nullptr, draftExpiring(0, R"(, "muffle": 20)"), {}},
        {"draftThirtySecondsAhead", nullptr, draftExpiring(30, R"(, "muffle": 20)"), {{}, {}, 20, "draft"}},
        {"draftTooFarAhead", nullptr, draftExpiring(30.5, R"(, "muffle": 20)"), {}},
        {"draftExpiresAsString", nullptr, R"({"expires": "soon", "muffle": 20})", {}},
        {"draftWithoutValues", R"({"muffle": 50})", draftExpiring(5, ""), {{}, {}, 50, "saved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        if (c.saved)
            writeFile(dir.file(SOUND_SAVED), c.saved);
        if (!c.draft.empty())
            writeFile(dir.file(SOUND_DRAFT), c.draft);
        EXPECT_EQ(soundOverrides(dir.path(), Now), c.expected);
    }
}

TEST(Config, numberKeepsNumbersAndBooleansApart)
{
    // A boolean must not pass as 1, nor the string "1" as a number. The type checks on settings
    // such as a gain of true or a version of true depend on this distinction.
    const QJsonObject values = json(R"({"n": 1, "b": true, "s": "1", "z": null})");
    EXPECT_EQ(number(values.value(QLatin1StringView("n"))), 1.0);
    EXPECT_FALSE(number(values.value(QLatin1StringView("b"))));
    EXPECT_FALSE(number(values.value(QLatin1StringView("s"))));
    EXPECT_FALSE(number(values.value(QLatin1StringView("z"))));
    EXPECT_FALSE(number(QJsonValue(std::nan(""))));
}

}  // namespace
