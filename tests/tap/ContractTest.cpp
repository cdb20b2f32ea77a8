/*
 * Runs the configuration, sound and status readers against a table of fixture folders, one row per
 * folder. For each row the files are laid out in a temporary folder, the readers run with the
 * row's own clock, and their results are turned into JSON and compared with the keys named in
 * expect.json. A last test goes the other way and compares a heartbeat written here with the
 * fixture's bytes. The rows share no state, because each gets its own folder.
 */
#include "Config.h"
#include "ReadObject.h"
#include "TapPaths.h"
#include "TapStatus.h"
#include "TapTestSupport.h"
#include "Targets.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

const fs::path ContractRoot = CORVANE_CONTRACT_DIR;

// A directory iterator gives no fixed order, so the names are sorted to keep runs and their
// failure output in the same order.
std::vector<std::string> rows()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ContractRoot))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Lays one row's fixture out in a fresh folder.
void layOut(const fs::path& row, const QJsonObject& expect, const TempDir& dir)
{
    // The files folder is optional. Links are copied as links; following them would place a
    // regular file in the test folder, and a row about refusing links would no longer test that.
    if (fs::exists(row / "files"))
        fs::copy(row / "files", dir.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Creates what the row asks for beyond the copied files, after the copy, so an entry can lie
    // inside a copied folder. An unknown kind is recorded as a failure, but the remaining entries
    // are still made.
    for (const QJsonValue& value : expect.value(u"make"_s).toArray()) {
        const QJsonObject make = value.toObject();
        const std::string path = dir.file(make.value(u"path"_s).toString().toStdString());
        const QString kind = make.value(u"kind"_s).toString();
        if (kind == u"fifo"_s)
            makeFifo(path);
        else if (kind == u"folder"_s)
            ::mkdir(path.c_str(), 0700);
        else if (kind == u"link"_s)
            makeLink(make.value(u"target"_s).toString().toStdString(), path);
        else if (kind == u"padded"_s)
            writeFile(path, paddedJson(make.value(u"json"_s).toString().toStdString(),
                                       std::size_t(make.value(u"size"_s).toInteger())));
        else
            ADD_FAILURE() << "unknown kind " << kind.toStdString();
    }
}

// Turns the row's word into the errno that probing a process with signal 0 would give: 0 for
// alive, EPERM for a process that exists but may not be signalled, ESRCH for none. A row that says
// nothing counts as gone, and so does an unknown word.
int livenessError(const QJsonObject& expect)
{
    const QString liveness = expect.value(u"liveness"_s).toString(u"gone"_s);
    return liveness == u"alive"_s ? 0 : liveness == u"eperm"_s ? EPERM : ESRCH;
}

// An absent value becomes an explicit null, so a row can demand that there is no override. A
// missing key would read as undefined, which does not equal null.
QJsonValue optionalInt(const std::optional<int>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The keys must match the spelling used in the rows: a key that a row names but this object lacks
// compares as undefined and fails.
QJsonObject configReading(const Config& config)
{
    return {{u"configured_bgfx"_s, config.configuredBgfx}, {u"stopped_by_owner"_s, config.stoppedByOwner},
            {u"bgfx"_s, config.bgfx()},                    {u"cutoff"_s, config.cutoff},
            {u"q"_s, config.q},                            {u"gain_db"_s, config.gainDb},
            {u"attack_ms"_s, config.attackMs},             {u"release_ms"_s, config.releaseMs},
            {u"diffuse"_s, config.diffuse},                {u"room"_s, config.room},
            {u"duck"_s, config.duck},                      {u"output_gain_db"_s, config.outputGainDb},
            {u"output_device"_s, QString::fromStdString(config.outputDevice)}};
}

QJsonObject soundReading(const SoundOverrides& sound)
{
    return {{u"source"_s, QString::fromStdString(sound.source)}, {u"voice_volume"_s, optionalInt(sound.voiceVolume)},
            {u"background_level"_s, optionalInt(sound.backgroundLevel)}, {u"muffle"_s, optionalInt(sound.muffle)}};
}

// The keys the row names, each as this program read it.
void expectSubset(const QJsonObject& expected, const QJsonObject& actual, const char* what)
{
    // The comparison runs one way: readings the row does not mention are ignored, and an empty or
    // absent expected object checks nothing. New keys can therefore be added to the readings
    // without touching old rows.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(actual.value(it.key()), it.value()) << what << "." << it.key().toStdString();
}

TEST(Contract, theTapReadsEveryRowAsTheTableSays)
{
    const std::vector<std::string> names = rows();
    // Guards against a wrong or nearly empty folder, where the loop would otherwise pass having
    // checked little or nothing.
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path row = ContractRoot / name;
        // The limit is raised to 1 MiB here because the default for readObject is 65536 bytes. If
        // the read fails, the assertion below ends the whole test, and later rows do not run.
        const std::optional<QJsonObject> read = readObject((row / "expect.json").string(), 1'048'576);
        ASSERT_TRUE(read) << "expect.json";
        const QJsonObject& expect = *read;
        const QJsonObject tap = expect.value(u"tap"_s).toObject();
        const double now = expect.value(u"now"_s).toDouble();
        const TempDir dir;
        layOut(row, expect, dir);

        const Config config = loadConfig(dir.path(), now);
        expectSubset(tap.value(u"config"_s).toObject(), configReading(config), "config");
        expectSubset(tap.value(u"sound"_s).toObject(), soundReading(soundOverrides(dir.path(), now)), "sound");
        // Without this check a row that omits the key would be compared with an empty string and
        // fail.
        if (tap.contains(u"describe"_s)) {
            EXPECT_EQ(describe(config), tap.value(u"describe"_s).toString().toStdString());
        }
        if (tap.contains(u"status"_s)) {
            const int error = livenessError(expect);
            // The probe ignores the process id and returns the row's answer, so the result does
            // not depend on which processes happen to run on the test machine.
            const StatusReading reading = readStatus(dir.path(), now, [error](pid_t) { return error; });
            const QJsonObject actual{{u"state"_s, QString::fromStdString(reading.state)},
                                     {u"exit"_s, reading.exitCode()},
                                     {u"permission"_s, QString::fromStdString(reading.permission)},
                                     {u"detail"_s, QString::fromStdString(reading.detail)}};
            expectSubset(tap.value(u"status"_s).toObject(), actual, "status");
        }
    }
}

// The live row's heartbeat is byte for byte what the running loop writes, so the application's
// replay of that row reads the tap's own output.
TEST(Contract, theLiveRowsHeartbeatIsWhatTheTapWrites)
{
    const TempDir dir;
    const std::string heart = dir.file("tap-heartbeat");
    // QJsonObject keeps its keys sorted, so the order written here does not affect the bytes; the
    // names, values and number formatting do. Changing one of them in the heartbeat means changing
    // the fixture as well.
    writeHeart(heart, QJsonObject{
                          {u"pid"_s, 4242},
                          {u"ts"_s, 1'799'999'999.0},
                          {u"live"_s, true},
                          {u"device"_s, u"Desk Speakers"_s},
                          {u"sample_rate"_s, 48000.0},
                          {u"speaking"_s, false},
                          {u"amount"_s, 0.5},
                          {u"excluded"_s, QJsonArray{4242, 77}},
                          {u"speaker_pid"_s, 77},
                          {u"bgfx"_s, true},
                          {u"permission"_s, u"granted"_s},
                          {u"callbacks"_s, qint64(10)},
                          {u"sound"_s, soundBeat(Config())},
                          {u"preview"_s, QJsonObject()},
                          {u"build_revision"_s, u"abc123"_s},
                      });
    EXPECT_EQ(readFile(heart), readFile((ContractRoot / "heartbeat-live" / "files" / "tap-heartbeat").string()));
}

}  // namespace
