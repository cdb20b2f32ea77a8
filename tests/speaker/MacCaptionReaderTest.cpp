/*
 * Runs a caption reader against a fake agent listening on a real local socket and checks what the
 * reader delivers, what it answers and when it connects, drops the connection or ends. A reader is
 * made first, because the agent needs its socket path; once started, its own thread connects,
 * reads frames and hands captions and clears to a callback that collects them. Since stop only
 * asks that thread to finish, tests poll for the end. The environment sets timeouts and the
 * expected users, and it has to be adjusted before a reader is made.
 */
#include "speaker/MacCaptionReader.h"

#include "support/FakeCaptionAgent.h"
#include "hub/HexHelpers.h"
#include "support/WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Delivery = std::optional<MacCaption>;

// Polls because the reader finishes on its own thread some time after stop. False means that it
// was still running at the limit.
bool endsSoon(const MacCaptionReader& reader, std::chrono::milliseconds limit = FakeCaptionAgent::Wait)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reader.hasEnded()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The id of this process's caption reader thread, or 0.
pid_t readerThread()
{
    // Linux lists each thread of the process as a folder here, named by its id.
    for (const QString& task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/"_s + task + u"/comm"_s);
        // The kernel ends the name with a newline, hence the trim. It also keeps at most 15
        // characters, so a longer ThreadName would never match.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == MacCaptionReader::ThreadName)
            return task.toInt();
    }
    return 0;
}

// Waits until the reader thread sleeps in the kernel: blocked in a read or in its pause.
bool readerThreadBlocks()
{
    const auto deadline = std::chrono::steady_clock::now() + FakeCaptionAgent::Wait;
    while (std::chrono::steady_clock::now() < deadline) {
        // Looks the thread up anew in every round. Before it exists the id is 0, the file can't be
        // opened and the loop goes on waiting. Taking the part after the first parenthesis relies
        // on a thread name without one.
        QFile stat(u"/proc/self/task/"_s + QString::number(readerThread()) + u"/stat"_s);
        // The state follows the parenthesised name: "tid (name) S ...".
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').value(1).trimmed().startsWith('S'))
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// A private socket folder, the agent's root folder and a reader of the two, with waits short
// enough for tests.
class MacCaptionReaderTest : public ::testing::Test {
protected:
    MacCaptionReaderTest()
    {
        // Long enough that a quiet connection isn't probed in the middle of a test; the pause is
        // short so that reconnecting takes no noticeable time.
        environment.receiveTimeout = 10s;
        environment.pause = 20ms;
    }

    ~MacCaptionReaderTest() override
    {
        if (reader) {
            // The thread must be done before the members go, since its callback still adds to the
            // deliveries.
            reader->stop();
            EXPECT_TRUE(endsSoon(*reader));
        }
    }

    // Passes on the environment as it is at the time of the call. A null result means that the
    // reader refused the root or the folder.
    std::shared_ptr<MacCaptionReader> make(const std::optional<QString>& directory)
    {
        return MacCaptionReader::make(root.path(), directory, deliveries.callback(), environment);
    }

    // A started reader with an agent listening at its socket, connected.
    FakeCaptionAgent& connected()
    {
        reader = make(folder.path());
        EXPECT_TRUE(reader);
        // Listens before the reader starts, so the first attempt already finds the socket.
        agent = std::make_unique<FakeCaptionAgent>(reader->path());
        EXPECT_TRUE(agent->isListening());
        reader->start();
        EXPECT_TRUE(agent->accept());
        return *agent;
    }

    static Delivery caption(quint32 pid, quint64 utterance, quint32 piece, const QString& text)
    {
        return MacCaption{pid, utterance, piece, text};
    }

    QTemporaryDir folder;
    QTemporaryDir root;
    MacCaptionReader::Environment environment;
    // Declared before the reader so that it is destroyed after it.
    CaptionDeliveries deliveries;
    std::shared_ptr<MacCaptionReader> reader;
    std::unique_ptr<FakeCaptionAgent> agent;
};

// The name is built from the resolved root, so a link and its target lead to the same socket,
// while another user id gives another name. A root that doesn't exist can't be resolved and has no
// path.
TEST_F(MacCaptionReaderTest, socketPathHashesTheResolvedRootAndTheUser)
{
    const QString linked = folder.path() + u"/link"_s;
    ASSERT_TRUE(QFile::link(root.path(), linked));
    const QString resolved = QDir(root.path()).canonicalPath();
    QByteArray identity = QFile::encodeName(resolved);
    // A null byte can't occur in a path, so it keeps the two parts apart: "/a1" with user 0 and
    // "/a" with user 10 would otherwise hash the same bytes.
    identity.append('\0');
    identity.append(QByteArray::number(::geteuid()));
    const QString hex =
        sha256HexBytes(QCryptographicHash::hash(identity, QCryptographicHash::Sha256)).join(QString()).left(24);

    EXPECT_EQ(MacCaptionReader::socketPath(linked, u"/run/x"_s, ::geteuid()), u"/run/x/cvcap2-"_s + hex + u".sock"_s);
    EXPECT_NE(MacCaptionReader::socketPath(linked, u"/run/x"_s, ::geteuid() + 1),
              MacCaptionReader::socketPath(linked, u"/run/x"_s, ::geteuid()));
    EXPECT_EQ(MacCaptionReader::socketPath(folder.path() + u"/missing"_s, u"/run/x"_s, ::geteuid()), std::nullopt);
}

// What the agent sends over one connection and what the reader makes of it: the deliveries, the
// bytes it answers with, and how the connection goes on: it stays open (a caption sent afterwards
// still arrives over it, and nothing more is asked), the reader ends it, or the agent does.
TEST_F(MacCaptionReaderTest, readsFramesAsTheProtocolSays)
{
    enum class Then { staysOpen, readerEnds, agentEnds };
    // The longest text a frame may hold; one byte more ends the connection.
    const QByteArray longest(4072, 'a');
    struct Case {
        const char* name;
        // Cases about silence use 50 ms so that it occurs quickly. The others use 10 s, so a probe
        // or an ending there has its cause in the bytes sent.
        std::chrono::milliseconds receiveTimeout;
        QByteArray sent;
        QList<Delivery> delivered;
        QByteArray answered;
        Then then;
    };
    const QByteArray said = CaptionFrames::caption(7, 9, 1, "said");
    // Silence between frames makes the reader ask "?", but silence inside one ends the connection,
    // as in the text that claims 10 bytes and sends 3. A claimed length of 4073 ends it although
    // just two bytes follow. A pid or utterance of zero is a clear, and whatever text comes with
    // it is ignored.
    const Case cases[] = {
        {"textOfTheLargestLength", 10s, CaptionFrames::caption(7, 9, 1, longest),
         {caption(7, 9, 1, QString::fromLatin1(longest))}, {}, Then::staysOpen},
        {"textOneByteTooLong", 10s, CaptionFrames::caption(7, 9, 1, longest + 'a'), {}, {}, Then::readerEnds},
        {"lengthClaimedTooLong", 10s, CaptionFrames::caption(7, 9, 1, "hi", 4073), {}, {}, Then::readerEnds},
        {"emptyTextIsACaption", 10s, CaptionFrames::caption(7, 9, 2, {}), {caption(7, 9, 2, {})}, {},
         Then::staysOpen},
        {"invalidUtf8IsReplaced", 10s, CaptionFrames::caption(7, 9, 3, "\xff ok"),
         {caption(7, 9, 3, u"\uFFFD ok"_s)}, {}, Then::staysOpen},
        {"pidZeroClears", 10s, CaptionFrames::caption(0, 9, 1, "stale words"), {std::nullopt}, {},
         Then::staysOpen},
        {"utteranceZeroClears", 10s, CaptionFrames::caption(7, 0, 1, "stale"), {std::nullopt}, {},
         Then::staysOpen},
        {"probeIsAnsweredOnce", 10s, CaptionFrames::probe(), {}, "?", Then::staysOpen},
        {"silenceAsks", 50ms, {}, {}, "?", Then::staysOpen},
        {"silenceInsideTheMagicEnds", 50ms, "CV", {}, {}, Then::readerEnds},
        {"silenceInsideTheHeadEnds", 50ms, QByteArray("CVC2") + QByteArray(10, '\1'), {}, {}, Then::readerEnds},
        {"silenceInsideTheTextEnds", 50ms, CaptionFrames::caption(7, 9, 1, "abc", 10), {}, {},
         Then::readerEnds},
        {"unknownMagicEnds", 10s, "CVX2abcd", {}, {}, Then::readerEnds},
        {"closeAfterACaptionClearsOnce", 10s, said, {caption(7, 9, 1, u"said"_s), std::nullopt}, {},
         Then::agentEnds},
        {"closeAfterAClearAddsNothing", 10s, said + CaptionFrames::caption(0, 0, 0, {}),
         {caption(7, 9, 1, u"said"_s), std::nullopt}, {}, Then::agentEnds},
    };
    // Sent after a case to show that the connection still works; no case uses these numbers
    // itself.
    const Delivery marker = caption(9, 9, 9, u"still here"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        environment.receiveTimeout = c.receiveTimeout;
        // Each case has its own collector, so nothing a previous reader delivered can be counted
        // here.
        CaptionDeliveries seen;
        const std::shared_ptr<MacCaptionReader> reader =
            MacCaptionReader::make(root.path(), folder.path(), seen.callback(), environment);
        ASSERT_TRUE(reader);
        {
            FakeCaptionAgent agent(reader->path());
            ASSERT_TRUE(agent.isListening());
            reader->start();
            ASSERT_TRUE(agent.accept());

            agent.send(c.sent);
            // Without an expected answer this asks for zero bytes, so it neither waits nor proves
            // silence; that is checked below.
            EXPECT_EQ(agent.receive(c.answered.size()), c.answered);
            switch (c.then) {
            case Then::staysOpen:
                agent.send(CaptionFrames::caption(9, 9, 9, "still here"));
                EXPECT_TRUE(seen.waitFor(c.delivered.size() + 1));
                EXPECT_EQ(seen.all(), c.delivered + QList<Delivery>{marker});
                // Still the first connection: a marker that came over a new one would mean that
                // the reader had hung up in between.
                EXPECT_EQ(agent.accepted(), 1);
                // Left out for the 50 ms cases, where continued silence rightly brings another
                // question.
                if (c.receiveTimeout >= 1s) {
                    EXPECT_EQ(agent.receive(1, 50ms), QByteArray()) << "asked nothing more";
                }
                break;
            case Then::readerEnds:
                EXPECT_TRUE(agent.waitForClose());
                // These cases deliver nothing at all: a connection that showed no caption ends
                // without a clear.
                EXPECT_EQ(seen.all(), c.delivered);
                break;
            case Then::agentEnds:
                agent.hangUp();
                EXPECT_TRUE(seen.waitFor(c.delivered.size()));
                // Waits a little for one delivery too many, since a second clear could come late.
                EXPECT_FALSE(seen.waitFor(c.delivered.size() + 1, 100ms)) << "one clear at most";
                EXPECT_EQ(seen.all(), c.delivered);
                break;
            }
        }
        reader->stop();
        // The thread must have ended before this case's collector goes and the next case uses the
        // same socket path.
        EXPECT_TRUE(endsSoon(*reader));
    }
}

TEST_F(MacCaptionReaderTest, reconnectsAfterTheAgentGoesAndClearsWhatItShowed)
{
    FakeCaptionAgent& first = connected();
    first.send(CaptionFrames::caption(3, 4, 1, "before"));
    ASSERT_TRUE(deliveries.waitFor(1));
    first.hangUp();
    ASSERT_TRUE(first.accept()) << "a new connection after the pause";
    first.send(CaptionFrames::caption(3, 5, 1, "after"));
    // Three deliveries: the caption, the clear for the lost connection, and the caption of the new
    // one.
    ASSERT_TRUE(deliveries.waitFor(3));
    EXPECT_EQ(deliveries.all(), (QList<Delivery>{caption(3, 4, 1, u"before"_s), std::nullopt,
                                                 caption(3, 5, 1, u"after"_s)}));
}

// A folder is accepted only if it exists, has an absolute path, belongs to the expected user and
// is closed to everyone else. One folder is tested under two modes, so the mode alone decides
// between the first two results.
TEST_F(MacCaptionReaderTest, refusesFoldersThatAreNotPrivateAndOurs)
{
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                         | QFile::ExeOther));
    EXPECT_FALSE(make(folder.path())) << "0755";
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(make(folder.path())) << "0700";
    EXPECT_FALSE(make(u"relative/path"_s));
    EXPECT_FALSE(make(folder.path() + u"/missing"_s));

    const QString linked = root.path() + u"/link"_s;
    ASSERT_TRUE(QFile::link(folder.path(), linked));
    const std::shared_ptr<MacCaptionReader> throughLink = make(linked);
    ASSERT_TRUE(throughLink) << "a link to a private folder is followed when the reader is made";
    // The reader keeps the resolved folder, not the link it was given.
    EXPECT_EQ(throughLink->directory(), QDir(folder.path()).canonicalPath());

    // A test can't give its folder to another user, so it changes the owner that the reader
    // expects.
    environment.owner = ::geteuid() + 1;
    EXPECT_FALSE(make(folder.path())) << "another owner";
}

TEST_F(MacCaptionReaderTest, aRuntimeFolderIsNeededWhenNoneIsGiven)
{
    // The environment belongs to the whole process, so the value is put back for later tests. Both
    // readers are made before the first assertion, because a failing one would return and leave
    // the variable changed.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    const std::shared_ptr<MacCaptionReader> fromEnvironment = make(std::nullopt);
    qunsetenv("XDG_RUNTIME_DIR");
    const std::shared_ptr<MacCaptionReader> withoutIt = make(std::nullopt);
    qputenv("XDG_RUNTIME_DIR", runtime);

    ASSERT_TRUE(fromEnvironment);
    EXPECT_EQ(fromEnvironment->directory(), QDir(folder.path()).canonicalPath());
    EXPECT_FALSE(withoutIt) << "never a shared temporary folder";
}

// The folder is checked again when connecting, not just when the reader is made. A refusal isn't
// final either: the same reader connects once the folder is private again.
TEST_F(MacCaptionReaderTest, neverConnectsOnceTheFolderWasSwappedOrOpenedUp)
{
    QTemporaryDir other;
    reader = make(folder.path());
    ASSERT_TRUE(reader);
    // The agent elsewhere uses the same file name, so a reader that followed the link would find
    // it.
    const QString name = QFileInfo(reader->path()).fileName();
    const QString moved = folder.path() + u".moved"_s;
    ASSERT_TRUE(QDir().rename(folder.path(), moved));
    ASSERT_TRUE(QFile::link(other.path(), folder.path()));
    FakeCaptionAgent elsewhere(other.path() + u'/' + name);
    ASSERT_TRUE(elsewhere.isListening());
    reader->start();
    // With a pause of 20 ms, 300 ms leave room for many attempts.
    EXPECT_FALSE(elsewhere.accept(300ms)) << "a link in the folder's place";

    ASSERT_TRUE(QFile::remove(folder.path()));
    // The original folder returns to its place, so from here on its mode is all that can keep the
    // reader away.
    ASSERT_TRUE(QDir().rename(moved, folder.path()));
    FakeCaptionAgent agent(reader->path());
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ExeGroup));
    EXPECT_FALSE(agent.accept(300ms)) << "a folder opened to its group";
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(agent.accept()) << "private again";
}

// Connecting to a path would normally follow a link to a listening socket elsewhere. The reader
// must refuse the link, yet go on trying and take the real socket once it replaces the link.
TEST_F(MacCaptionReaderTest, connectsOnlyToASocketItself)
{
    reader = make(folder.path());
    ASSERT_TRUE(reader);
    QTemporaryDir other;
    FakeCaptionAgent elsewhere(other.path() + u"/agent.sock"_s);
    ASSERT_TRUE(elsewhere.isListening());
    ASSERT_TRUE(QFile::link(other.path() + u"/agent.sock"_s, reader->path()));
    reader->start();
    EXPECT_FALSE(elsewhere.accept(300ms)) << "a link in the socket's place";

    ASSERT_TRUE(QFile::remove(reader->path()));
    FakeCaptionAgent real(reader->path());
    EXPECT_TRUE(real.accept()) << "the socket itself";
}

TEST_F(MacCaptionReaderTest, dropsAPeerOfAnotherUser)
{
    // The agent runs as this process's user, so expecting the next user id makes it a stranger.
    environment.peer = ::geteuid() + 1;
    FakeCaptionAgent& agent = connected();
    agent.send(CaptionFrames::caption(7, 9, 1, "not for you"));
    EXPECT_TRUE(agent.waitForClose());
    EXPECT_TRUE(agent.accept()) << "tried again after the pause";
    EXPECT_TRUE(agent.waitForClose());
    // The caption was sent over the first connection but must not be delivered. No clear follows
    // either, as nothing was shown.
    EXPECT_TRUE(deliveries.all().isEmpty());
}

TEST_F(MacCaptionReaderTest, socketPathsUpTo103BytesAreUsed)
{
    // The folder's length that makes the socket path exactly 103 bytes: "/cvcap2-" + 24 + ".sock".
    const QString base = QDir(folder.path()).canonicalPath();
    const qsizetype nameBytes = 1 + 7 + 24 + 5;
    // The last 1 is the slash before the padding. With a base of 20 bytes the padding is 103 - 37
    // - 20 - 1 = 45, and 20 + 1 + 45 + 37 is 103 again.
    const qsizetype padding = 103 - nameBytes - base.size() - 1;
    ASSERT_GT(padding, 0) << "the temporary folder's path is too long for this test";
    const QString fits = base + u'/' + QString(padding, u'd');
    const QString tooLong = base + u'/' + QString(padding + 1, u'd');
    ASSERT_TRUE(QDir().mkdir(fits, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QDir().mkdir(tooLong, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    EXPECT_FALSE(make(tooLong)) << "104 bytes";
    reader = make(fits);
    ASSERT_TRUE(reader);
    // The limit counts encoded bytes, not the characters of the string.
    EXPECT_EQ(QFile::encodeName(reader->path()).size(), 103);
    FakeCaptionAgent agent(reader->path());
    ASSERT_TRUE(agent.isListening());
    reader->start();
    EXPECT_TRUE(agent.accept());
}

TEST_F(MacCaptionReaderTest, stopEndsABlockedReadAtOnce)
{
    // So long that a quick end can only come from stop, not from the timeout.
    environment.receiveTimeout = 60s;
    FakeCaptionAgent& agent = connected();
    agent.send(CaptionFrames::caption(7, 9, 1, "spoken"));
    ASSERT_TRUE(deliveries.waitFor(1));
    // Stops only once the thread is really blocked; stopping earlier could succeed without having
    // to wake a read.
    ASSERT_TRUE(readerThreadBlocks());

    reader->stop();
    EXPECT_TRUE(agent.waitForClose());
    EXPECT_TRUE(endsSoon(*reader));
    EXPECT_EQ(deliveries.all(), (QList<Delivery>{caption(7, 9, 1, u"spoken"_s), std::nullopt}))
        << "the connection's one clear still follows";
}

TEST_F(MacCaptionReaderTest, stopEndsThePauseAtOnce)
{
    // As with the read, a pause this long can't run out by itself during the test.
    environment.pause = 60s;
    reader = make(folder.path());
    ASSERT_TRUE(reader);
    reader->start();
    ASSERT_TRUE(readerThreadBlocks()) << "no agent: the thread pauses";

    reader->stop();
    EXPECT_TRUE(endsSoon(*reader));
}

TEST_F(MacCaptionReaderTest, theLastReferenceMayDropOnTheReaderThread)
{
    FakeCaptionAgent& agent = connected();
    // Observes the reader without keeping it alive. Once the test gives up its own reference it
    // can't ask hasEnded any more, so the expired pointer is the sign that the thread has finished
    // and let go.
    const std::weak_ptr<MacCaptionReader> watched = reader;
    // Has to come before the reset, while there is still a reference to call it through.
    reader->stop();
    reader.reset();
    // The reader thread held the reader last, so it is destroyed there; joining itself would
    // end the process.
    EXPECT_TRUE(agent.waitForClose());
    const auto deadline = std::chrono::steady_clock::now() + FakeCaptionAgent::Wait;
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(watched.expired());
}

TEST_F(MacCaptionReaderTest, readsOnANamedBackgroundThread)
{
    connected();
    const pid_t found = readerThread();
    ASSERT_NE(found, 0) << "a thread named " << MacCaptionReader::ThreadName;
    // A nice value of -1 is valid and also what getpriority returns on failure, so only errno,
    // cleared beforehand, tells the two apart. On Linux the call accepts a thread id and reports
    // that thread's own value.
    errno = 0;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(found)), MacCaptionReader::ThreadNice);
    EXPECT_EQ(errno, 0);
}

}  // namespace
