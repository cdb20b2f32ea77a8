#include "live/MacLocalPlayback.h"
#include "support/SpeakerAgentFiles.h"

#include "hub/HubState.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr char attemptId[] = "0123456789abcdef0123456789abcdef";

// A temporary home with the speaker agent installed in home/agent: its unit file names that
// root, and the agent's files are written by hand. Time is a manual clock.
class MacLocalPlaybackTest : public ::testing::Test {
public:
    MacLocalPlaybackTest()
    {
        ::chmod(native(home()).constData(), 0700);
        makeFolder(root(), 0755);
        writeUnit(home(), unitRunning(root()));
    }

    QString home() const { return m_home.path(); }
    QString root() const { return m_home.filePath(u"agent"_s); }
    QString inRoot(const QString& name) const { return root() + u'/' + name; }
    double now() const { return clock.wallSeconds(); }

    // Rewrites the unit in place with text of the same size and puts its modification time back,
    // so only its content differs from what the cache knows.
    static void swapUnitTextUnnoticed(const QString& home, const QByteArray& bytes)
    {
        struct stat before {};
        ASSERT_EQ(::stat(native(unitPath(home)).constData(), &before), 0);
        ASSERT_EQ(before.st_size, bytes.size());
        writeFile(unitPath(home), bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, native(unitPath(home)).constData(), times, 0), 0);
    }

    void writeHeartbeat(const QJsonObject& heartbeat) const
    {
        writeFile(inRoot(u"heartbeat"_s), QJsonDocument(heartbeat).toJson());
    }

    void writeHeartbeatAt(double at, const std::optional<QString>& device = std::nullopt) const
    {
        QJsonObject heartbeat{{u"at"_s, at}};
        if (device)
            heartbeat.insert(u"device"_s, *device);
        writeHeartbeat(heartbeat);
    }

    // The agent is playing attempt `attemptId`; with a device its private skip folder exists.
    void startPlaying(const std::optional<QString>& device) const
    {
        writeHeartbeatAt(now() - 1, device);
        writeFile(inRoot(u"speaking"_s), {});
        writeFile(inRoot(u"playback-attempt"_s), attemptId);
        if (device)
            makeFolder(skipFolder(), 0700);
    }

    QString skipFolder() const { return inRoot(u"skip.local-"_s + QLatin1StringView(attemptId)); }

    std::optional<MacLocalPlayback> reading() const { return MacLocalPlayback::read(home(), now(), environment); }

    MacLocalPlayback::Attempt currentAttempt() const
    {
        const std::optional<MacLocalPlayback> playing = reading();
        if (!playing || !playing->attempt) {
            ADD_FAILURE() << "no attempt to skip";
            return {};
        }
        return *playing->attempt;
    }

    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir m_home;
    ManualClock clock;
    MacLocalPlayback::Environment environment{&clock};
};

// --- Agent root

TEST_F(MacLocalPlaybackTest, findsTheRootThatTheUnitRuns)
{
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root());
}

struct UnitCase {
    const char* name;
    QByteArray unit;
    bool named;  // gives the root
};

TEST_F(MacLocalPlaybackTest, takesTheRootOnlyFromTheExactCommandLine)
{
    const QByteArray r = native(root());
    const QByteArray python = r + "/.venv/bin/python";
    const QByteArray script = r + "/speaker.py";
    const auto service = [](const QByteArray& lines) -> QByteArray { return "[Service]\n" + lines + '\n'; };
    const UnitCase cases[] = {
        {"plain", service("ExecStart=" + python + ' ' + script + " run"), true},
        {"blanksAroundTheEqualsSign", service("ExecStart = " + python + "\t" + script + "  run  "), true},
        {"resetThenSet", service("ExecStart=/bin/true\nExecStart=\nExecStart=" + python + ' ' + script + " run"), true},
        {"continuedLine", service("ExecStart=" + python + " \\\n  # a comment between\n  " + script + " run"), true},
        {"commentsAndCrLf", "# speaker\r\n[Service]\r\n; note\r\nExecStart=" + python + ' ' + script + " run\r\n", true},
        {"fourArguments", service("ExecStart=" + python + ' ' + script + " run --verbose"), false},
        {"notRun", unitRunning(root(), "start"), false},
        {"scriptNotSpeaker", service("ExecStart=" + python + ' ' + r + "/speaker2.py run"), false},
        {"relativeScript", service("ExecStart=" + python + " agent/speaker.py run"), false},
        {"otherInterpreter", service("ExecStart=/usr/bin/python3 " + script + " run"), false},
        {"prefixedCommand", service("ExecStart=-" + python + ' ' + script + " run"), false},
        {"quoted", service("ExecStart=\"" + python + "\" " + script + " run"), false},
        {"specifier", service("ExecStart=%h/agent/.venv/bin/python %h/agent/speaker.py run"), false},
        {"variable", service("ExecStart=$ROOT/.venv/bin/python $ROOT/speaker.py run"), false},
        {"twoCommands", service("ExecStart=" + python + ' ' + script + " run\nExecStart=/bin/true"), false},
        {"outsideService", "[Unit]\nExecStart=" + python + ' ' + script + " run\n", false},
        {"commentedOut", service("#ExecStart=" + python + ' ' + script + " run"), false},
        {"lineWithoutAssignment", service("ExecStart=" + python + ' ' + script + " run\nrun it"), false},
        {"brokenSection", "[Service\nExecStart=" + python + ' ' + script + " run\n", false},
        {"notUtf8", service("Description=\xff\xfe\nExecStart=" + python + ' ' + script + " run"), false},
        {"empty", {}, false},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString rowHome = m_home.filePath(QString::fromLatin1(c.name));
        writeUnit(rowHome, c.unit);
        const std::optional<QString> found = MacLocalPlayback::speakerRoot(rowHome, environment);
        EXPECT_EQ(found, c.named ? std::optional(root()) : std::nullopt);
    }
}

TEST_F(MacLocalPlaybackTest, ignoresAUnitThatIsALinkOrMissing)
{
    const QString linked = m_home.filePath(u"linked"_s);
    ASSERT_TRUE(QDir().mkpath(linked + u"/.config/systemd/user"_s));
    ASSERT_EQ(::symlink(native(unitPath(home())).constData(), native(unitPath(linked)).constData()), 0);

    EXPECT_EQ(MacLocalPlayback::speakerRoot(linked, environment), std::nullopt);
    EXPECT_EQ(MacLocalPlayback::speakerRoot(m_home.filePath(u"nobody"_s), environment), std::nullopt);
}

TEST_F(MacLocalPlaybackTest, keepsARootForAMinuteAndNoRootForFiveSecondsWhileTheUnitIsUnchanged)
{
    const QByteArray good = unitRunning(root());
    const QByteArray bad = unitRunning(root(), "nur");
    ASSERT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root());

    swapUnitTextUnnoticed(home(), bad);
    runTask(clock.advance(59s));
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root()) << "the cached root";
    runTask(clock.advance(1s));
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), std::nullopt) << "looked again after 60 s";

    swapUnitTextUnnoticed(home(), good);
    runTask(clock.advance(4s));
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), std::nullopt) << "the cached missing root";
    runTask(clock.advance(1s));
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root()) << "looked again after 5 s";
}

TEST_F(MacLocalPlaybackTest, seesAnEditedRemovedOrCreatedUnitAtOnce)
{
    const QString otherRoot = m_home.filePath(u"other"_s);
    makeFolder(otherRoot, 0755);
    ASSERT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root());

    writeUnit(home(), unitRunning(otherRoot));
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), otherRoot);

    ASSERT_TRUE(QFile::remove(unitPath(home())));
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), std::nullopt);

    writeUnit(home(), unitRunning(root()));
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root());
}

TEST_F(MacLocalPlaybackTest, looksAgainWhenTheCachedRootIsNoLongerAFolder)
{
    ASSERT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root());
    swapUnitTextUnnoticed(home(), unitRunning(root(), "nur"));
    ASSERT_EQ(MacLocalPlayback::speakerRoot(home(), environment), root()) << "still cached";

    ASSERT_EQ(::rename(native(root()).constData(), native(m_home.filePath(u"moved"_s)).constData()), 0);
    EXPECT_EQ(MacLocalPlayback::speakerRoot(home(), environment), std::nullopt);
}

// --- Reading

TEST_F(MacLocalPlaybackTest, readsAFreshHeartbeatWithTheLinesFinishedInTheLast30Seconds)
{
    writeHeartbeat({{u"at"_s, now() - 1},
                    {u"device"_s, u"Studio"_s},
                    {u"done"_s,
                     QJsonObject{{u"edge"_s, now() - 30},
                                 {u"recent"_s, now() - 2},
                                 {u"old"_s, now() - 30.5},
                                 {u"future"_s, now() + 1}}}});

    MacLocalPlayback expected;
    expected.drained = {{u"edge"_s, now() - 30}, {u"recent"_s, now() - 2}};
    expected.device = u"Studio"_s;
    expected.root = root();
    EXPECT_EQ(reading(), expected);
}

TEST_F(MacLocalPlaybackTest, takesTheHeartbeatOnlyWhileItIsUnderEightSecondsOld)
{
    const std::pair<double, bool> ages[] = {{0, true}, {7.9, true}, {8, false}, {60, false}, {-0.1, false}};
    for (const auto& [age, fresh] : ages) {
        SCOPED_TRACE(age);
        writeHeartbeatAt(now() - age);
        EXPECT_EQ(reading().has_value(), fresh);
    }
}

TEST_F(MacLocalPlaybackTest, takesABareNumberAsTheHeartbeatTime)
{
    writeFile(inRoot(u"heartbeat"_s), QByteArray::number(now() - 2, 'f', 3) + '\n');

    const std::optional<MacLocalPlayback> bare = reading();

    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->playing);
    EXPECT_EQ(bare->device, std::nullopt);
    EXPECT_TRUE(bare->drained.isEmpty());
}

TEST_F(MacLocalPlaybackTest, givesNoReadingForAHeartbeatItCannotTrust)
{
    const QString good = m_home.filePath(u"good-heartbeat"_s);
    writeFile(good, QByteArray::number(now(), 'f', 3));
    const auto fresh = [this](const char* rest) -> QByteArray { return "{\"at\": " + QByteArray::number(now(), 'f', 3) + rest; };
    const std::pair<const char*, QByteArray> contents[] = {
        {"notJson", "alive"},
        {"textTime", "{\"at\": \"now\"}"},
        {"noTime", "{\"device\": \"Studio\"}"},
        {"doneNotNumbers", fresh(", \"done\": {\"a\": \"yesterday\"}}")},
        {"deviceNotText", fresh(", \"device\": 7}")},
        {"twoValues", QByteArray::number(now(), 'f', 3) + ' ' + QByteArray::number(now(), 'f', 3)},
        {"list", "[1]"},
        {"empty", {}},
        {"oversize", fresh("}") + QByteArray(32769, ' ')},
    };
    for (const auto& [name, bytes] : contents) {
        SCOPED_TRACE(name);
        writeFile(inRoot(u"heartbeat"_s), bytes);
        EXPECT_EQ(reading(), std::nullopt);
    }

    SCOPED_TRACE("link");
    ASSERT_TRUE(QFile::remove(inRoot(u"heartbeat"_s)));
    ASSERT_EQ(::symlink(native(good).constData(), native(inRoot(u"heartbeat"_s)).constData()), 0);
    EXPECT_EQ(reading(), std::nullopt);
}

TEST_F(MacLocalPlaybackTest, readsAHeartbeatOfExactlyTheSizeLimit)
{
    const QByteArray heartbeat = QByteArray::number(now(), 'f', 3);
    writeFile(inRoot(u"heartbeat"_s), heartbeat + QByteArray(32768 - heartbeat.size(), ' '));
    EXPECT_TRUE(reading());
}

TEST_F(MacLocalPlaybackTest, refusesTheAgentsFilesWhenSomeoneElseOwnsThem)
{
    startPlaying(std::nullopt);
    ASSERT_TRUE(reading());
    MacLocalPlayback::Environment foreign = environment;
    foreign.owner = AccessChecks::currentUser() + 1;

    EXPECT_EQ(MacLocalPlayback::readSmallFile(inRoot(u"heartbeat"_s), foreign), std::nullopt);
    EXPECT_EQ(MacLocalPlayback::read(home(), now(), foreign), std::nullopt) << "heartbeat of another owner";
    EXPECT_EQ(MacLocalPlayback::Attempt::read(home(), root(), std::nullopt, foreign), std::nullopt);
    EXPECT_FALSE(MacLocalPlayback::openOwnedFolder(root(), 022, foreign));
    EXPECT_TRUE(MacLocalPlayback::openOwnedFolder(root(), 022, environment));
}

TEST_F(MacLocalPlaybackTest, playsOnlyWhileTheSpeakingMarkerIsARegularFile)
{
    writeHeartbeatAt(now());
    ASSERT_TRUE(reading());
    EXPECT_FALSE(reading()->playing);

    writeFile(inRoot(u"speaking"_s), {});
    ASSERT_TRUE(reading());
    EXPECT_TRUE(reading()->playing);

    ASSERT_TRUE(QFile::remove(inRoot(u"speaking"_s)));
    makeFolder(inRoot(u"speaking"_s), 0755);
    EXPECT_EQ(reading(), std::nullopt) << "a folder";

    ASSERT_EQ(::rmdir(native(inRoot(u"speaking"_s)).constData()), 0);
    ASSERT_EQ(::symlink(native(inRoot(u"heartbeat"_s)).constData(), native(inRoot(u"speaking"_s)).constData()), 0);
    EXPECT_EQ(reading(), std::nullopt) << "a link";
}

// --- Attempts

struct AttemptCase {
    const char* name;
    std::optional<QString> device;
    QByteArray id;
    mode_t folderMode;  // the skip folder with a device, else the root
    bool skippable;
};

TEST_F(MacLocalPlaybackTest, offersAnAttemptOnlyWithAnExactIdAndASafeSkipFolder)
{
    const QByteArray id = attemptId;
    const AttemptCase cases[] = {
        {"privateSkipFolder", u"Studio"_s, id, 0700, true},
        {"skipFolderOpenToGroup", u"Studio"_s, id, 0750, false},
        {"skipFolderNotOwnerWritable", u"Studio"_s, id, 0500, false},
        {"rootNotGroupWritable", std::nullopt, id, 0755, true},
        {"rootGroupWritable", std::nullopt, id, 0775, false},
        {"trailingNewline", std::nullopt, id + '\n', 0755, false},
        {"upperCaseHex", std::nullopt, id.toUpper(), 0755, false},
        {"notHex", std::nullopt, QByteArray(32, 'g'), 0755, false},
        {"short", std::nullopt, id.left(31), 0755, false},
    };
    for (const AttemptCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeHeartbeatAt(now(), c.device);
        writeFile(inRoot(u"speaking"_s), {});
        writeFile(inRoot(u"playback-attempt"_s), c.id);
        if (c.device) {
            QDir(skipFolder()).removeRecursively();
            makeFolder(skipFolder(), c.folderMode);
        }
        ASSERT_EQ(::chmod(native(root()).constData(), c.device ? 0755 : c.folderMode), 0);

        const std::optional<MacLocalPlayback> playing = reading();

        ASSERT_TRUE(playing);
        EXPECT_TRUE(playing->playing);
        const MacLocalPlayback::Attempt skippable{home(), root(), QString::fromLatin1(id), c.device};
        EXPECT_EQ(playing->attempt, c.skippable ? std::optional(skippable) : std::nullopt);
    }
}

TEST_F(MacLocalPlaybackTest, offersNoAttemptWhileNotPlayingOrWithoutItsSkipFolder)
{
    writeHeartbeatAt(now(), u"Studio"_s);
    writeFile(inRoot(u"playback-attempt"_s), attemptId);
    makeFolder(skipFolder(), 0700);
    ASSERT_TRUE(reading());
    EXPECT_EQ(reading()->attempt, std::nullopt) << "not playing";

    writeFile(inRoot(u"speaking"_s), {});
    ASSERT_EQ(::rmdir(native(skipFolder()).constData()), 0);
    ASSERT_TRUE(reading());
    EXPECT_EQ(reading()->attempt, std::nullopt) << "no skip folder";
}

TEST_F(MacLocalPlaybackTest, anAttemptIsCurrentWhileTheAgentStillPlaysIt)
{
    startPlaying(u"Studio"_s);
    const MacLocalPlayback::Attempt attempt = currentAttempt();
    EXPECT_TRUE(attempt.isCurrent(environment));

    writeFile(inRoot(u"playback-attempt"_s), QByteArray(32, 'a'));
    makeFolder(inRoot(u"skip.local-"_s + QString(32, u'a')), 0700);
    EXPECT_FALSE(attempt.isCurrent(environment)) << "another attempt";

    writeFile(inRoot(u"playback-attempt"_s), attemptId);
    EXPECT_TRUE(attempt.isCurrent(environment));
    writeHeartbeatAt(now(), u"Kitchen"_s);
    EXPECT_FALSE(attempt.isCurrent(environment)) << "another device";

    writeHeartbeatAt(now(), u"Studio"_s);
    ASSERT_TRUE(QFile::remove(inRoot(u"speaking"_s)));
    EXPECT_FALSE(attempt.isCurrent(environment)) << "stopped playing";
}

// --- Skip requests

QJsonArray skipRequest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

TEST_F(MacLocalPlaybackTest, withoutADeviceASkipReplacesTheRootsSkipLine)
{
    startPlaying(std::nullopt);
    const MacLocalPlayback::Attempt attempt = currentAttempt();
    QStringList before = entries(root());

    ASSERT_TRUE(attempt.requestSkip(now() + 0.25, environment).ok());
    ASSERT_TRUE(attempt.requestSkip(now() + 1.5, environment).ok());

    QStringList expected = before << u"skip.line"_s;
    expected.sort();
    EXPECT_EQ(entries(root()), expected);
    EXPECT_EQ(skipRequest(inRoot(u"skip.line"_s)), (QJsonArray{now() + 1.5, QLatin1StringView(attemptId)}));
}

TEST_F(MacLocalPlaybackTest, withADeviceEachSkipIsANewRequestInTheAttemptsFolder)
{
    startPlaying(u"Studio"_s);
    const MacLocalPlayback::Attempt attempt = currentAttempt();

    ASSERT_TRUE(attempt.requestSkip(now() + 0.25, environment).ok());
    ASSERT_TRUE(attempt.requestSkip(now() + 0.5, environment).ok());

    const QStringList requests = entries(skipFolder());
    ASSERT_EQ(requests.size(), 2);
    static const QRegularExpression uuidName(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"_s);
    QList<double> times;
    for (const QString& name : requests) {
        EXPECT_TRUE(uuidName.match(name).hasMatch()) << name.toStdString();
        const QJsonArray request = skipRequest(skipFolder() + u'/' + name);
        ASSERT_EQ(request.size(), 2);
        EXPECT_EQ(request.at(1), QLatin1StringView(attemptId));
        times.append(request.at(0).toDouble());
    }
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (QList<double>{now() + 0.25, now() + 0.5}));
    EXPECT_FALSE(QFile::exists(inRoot(u"skip.line"_s)));
}

TEST_F(MacLocalPlaybackTest, aSkipFailsWithoutTraceWhenItsFolderIsGoneOrNoLongerPrivate)
{
    startPlaying(u"Studio"_s);
    const MacLocalPlayback::Attempt attempt = currentAttempt();

    ASSERT_EQ(::chmod(native(skipFolder()).constData(), 0750), 0);
    const SharedFileResult<> unsafe = attempt.requestSkip(now(), environment);
    ASSERT_FALSE(unsafe.ok());
    EXPECT_EQ(unsafe.failure(), SharedFileFailure::UnsafePermissions);
    EXPECT_TRUE(entries(skipFolder()).isEmpty());

    ASSERT_EQ(::rmdir(native(skipFolder()).constData()), 0);
    const SharedFileResult<> gone = attempt.requestSkip(now(), environment);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.failure(), SharedFileFailure::Missing);
}

TEST_F(MacLocalPlaybackTest, aSkipWithoutADeviceFailsWhenOthersMayWriteTheRoot)
{
    startPlaying(std::nullopt);
    const MacLocalPlayback::Attempt attempt = currentAttempt();
    const QStringList before = entries(root());
    ASSERT_EQ(::chmod(native(root()).constData(), 0777), 0);

    EXPECT_FALSE(attempt.requestSkip(now(), environment).ok());
    EXPECT_EQ(entries(root()), before);
}

// --- Last drained line

Line line(const char* id, const char* device, const char* text, std::optional<QString> group = std::nullopt)
{
    Line made;
    made.id = QString::fromLatin1(id);
    made.device = QString::fromLatin1(device);
    made.text = QString::fromLatin1(text);
    made.group = std::move(group);
    return made;
}

struct DrainedCase {
    const char* name;
    QList<Line> lines;
    QMap<QString, double> drained;
    std::optional<QString> expectedId;
};

TEST(MacLocalPlaybackLastDrainedLine, picksTheLineOnThisDeviceTheAgentFinishedLast)
{
    const DrainedCase cases[] = {
        {"latestWins", {line("a", "mac", "one"), line("b", "mac", "two")}, {{u"a"_s, 20}, {u"b"_s, 10}}, u"a"_s},
        {"tieGoesToTheEarliestInTheList",
         {line("a", "mac", "one"), line("b", "mac", "two")},
         {{u"a"_s, 10}, {u"b"_s, 10}},
         u"a"_s},
        {"byGroup", {line("a", "mac", "one", u"g"_s)}, {{u"g"_s, 5}}, u"a"_s},
        {"idBeforeGroup",
         {line("a", "mac", "one", u"g1"_s), line("b", "mac", "two", u"g2"_s)},
         {{u"a"_s, 10}, {u"g1"_s, 30}, {u"g2"_s, 20}},
         u"b"_s},
        {"otherDevice", {line("a", "phone", "one")}, {{u"a"_s, 10}}, std::nullopt},
        {"emptyText", {line("a", "mac", "")}, {{u"a"_s, 10}}, std::nullopt},
        {"notDrained", {line("a", "mac", "one")}, {{u"b"_s, 10}}, std::nullopt},
        {"noLines", {}, {{u"a"_s, 10}}, std::nullopt},
    };
    for (const DrainedCase& c : cases) {
        SCOPED_TRACE(c.name);
        MacLocalPlayback reading;
        reading.drained = c.drained;
        const std::optional<Line> found = MacLocalPlayback::lastDrainedLine(reading, c.lines, u"mac"_s);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expectedId);
    }
    SCOPED_TRACE("lineWithoutDevice");
    Line withoutDevice = line("a", "mac", "one");
    withoutDevice.device.reset();
    MacLocalPlayback reading;
    reading.drained = {{u"a"_s, 10}};
    EXPECT_EQ(MacLocalPlayback::lastDrainedLine(reading, {withoutDevice}, u"mac"_s), std::nullopt);
}

}  // namespace
