#include "platform/SharedFolder.h"

#include "SharedFileFixture.h"

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class SharedFolderTest : public SharedFileFixture {
public:
    SharedFolder openFolder(const QString& name = QString()) const
    {
        SharedFileResult<SharedFolder> opened = SharedFolder::open(name.isEmpty() ? folder() : path(name));
        EXPECT_TRUE(opened.ok());
        return std::move(opened).value();
    }
};

struct FolderCase {
    const char* name;
    mode_t mode;
    AccessChecks access;
    std::optional<SharedFileFailure> expected;  // none: opens
};

TEST_F(SharedFolderTest, opensOnlyAnOwnedFolderThatPassesTheModeRule)
{
    const AccessChecks privateSkipFolder = AccessChecks().forbidding(077).requiring(0700);
    const AccessChecks foreignOwner = AccessChecks().withOwner(AccessChecks::currentUser() + 1);
    const FolderCase cases[] = {
        {"ownedNotGroupWritable", 0755, {}, std::nullopt},
        {"groupWritable", 0775, {}, SharedFileFailure::UnsafePermissions},
        {"otherWritable", 0757, {}, SharedFileFailure::UnsafePermissions},
        {"foreignOwner", 0700, foreignOwner, SharedFileFailure::WrongOwner},
        {"privateFolder", 0700, privateSkipFolder, std::nullopt},
        {"groupMayReadWherePrivate", 0750, privateSkipFolder, SharedFileFailure::UnsafePermissions},
        {"ownerMayNotWriteWherePrivate", 0500, privateSkipFolder, SharedFileFailure::UnsafePermissions},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        makeFolder(name, c.mode);
        const SharedFileResult<SharedFolder> opened = SharedFolder::open(path(name), c.access);
        if (!c.expected) {
            EXPECT_TRUE(opened.ok());
            continue;
        }
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.failure(), *c.expected);
    }
}

TEST_F(SharedFolderTest, refusesALinkAFileAndNothing)
{
    makeFolder(u"real"_s);
    makeLink(u"link"_s, path(u"real"_s));
    writeFile(u"file"_s, "x");
    const std::pair<QString, SharedFileFailure> cases[] = {
        {u"link"_s, SharedFileFailure::SymbolicLink},
        {u"file"_s, SharedFileFailure::WrongType},
        {u"missing"_s, SharedFileFailure::Missing},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        const SharedFileResult<SharedFolder> opened = SharedFolder::open(path(name));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.failure(), expected);
    }
}

TEST_F(SharedFolderTest, staysTheSameFolderWhenItsPathIsSwapped)
{
    makeFolder(u"root"_s);
    const SharedFolder shared = openFolder(u"root"_s);
    ASSERT_EQ(::rename(native(path(u"root"_s)).constData(), native(path(u"moved"_s)).constData()), 0);
    makeFolder(u"root"_s);
    ASSERT_TRUE(shared.writeAtomically(u"speaking"_s, "1").ok());
    EXPECT_EQ(entries(u"moved"_s), QStringList{u"speaking"_s});
    EXPECT_TRUE(entries(u"root"_s).isEmpty());
}

TEST_F(SharedFolderTest, lookupNeverFollowsALink)
{
    writeFile(u"real"_s, "x");
    makeLink(u"speaking"_s, path(u"real"_s));
    const SharedFolder shared = openFolder();
    EXPECT_EQ(shared.lookup(u"speaking"_s).value().type, FileType::SymbolicLink);
    EXPECT_EQ(shared.lookup(u"real"_s).value().type, FileType::Regular);
    EXPECT_EQ(shared.lookup(u"off"_s).failure(), SharedFileFailure::Missing);
    EXPECT_EQ(shared.lookup(u"../real"_s).failure(), SharedFileFailure::InvalidName);
}

TEST_F(SharedFolderTest, atomicWriteCreatesAPrivateFileAndLeavesNoTemporaryFile)
{
    const SharedFolder shared = openFolder();
    ASSERT_TRUE(shared.writeAtomically(u"sound-mix.json"_s, "{\"voice_volume\":80}").ok());
    ASSERT_TRUE(shared.writeAtomically(u"sound-mix.json"_s, "{\"voice_volume\":100}").ok());
    EXPECT_EQ(readFile(u"sound-mix.json"_s), "{\"voice_volume\":100}");
    EXPECT_EQ(shared.lookup(u"sound-mix.json"_s).value().permissions, 0600u);
    EXPECT_EQ(entries(), QStringList{u"sound-mix.json"_s});

    ASSERT_TRUE(shared.writeAtomically(u"empty"_s, {}).ok());
    EXPECT_EQ(shared.lookup(u"empty"_s).value().size, 0);
}

TEST_F(SharedFolderTest, atomicWriteReplacesALinkInsteadOfWritingThroughIt)
{
    writeFile(u"elsewhere"_s, "untouched");
    makeLink(u"tap-preview.json"_s, path(u"elsewhere"_s));
    const SharedFolder shared = openFolder();
    ASSERT_TRUE(shared.writeAtomically(u"tap-preview.json"_s, "{\"version\":1}").ok());
    EXPECT_EQ(shared.lookup(u"tap-preview.json"_s).value().type, FileType::Regular);
    EXPECT_EQ(readFile(u"tap-preview.json"_s), "{\"version\":1}");
    EXPECT_EQ(readFile(u"elsewhere"_s), "untouched");
}

TEST_F(SharedFolderTest, aReaderSeesOnlyWholeVersionsWhileTheFileIsReplaced)
{
    const QByteArray small(16 * 1024, 'a');
    const QByteArray large(256 * 1024, 'b');
    const SharedFolder shared = openFolder();
    ASSERT_TRUE(shared.writeAtomically(u"config.json"_s, small).ok());

    std::atomic<bool> writing = true;
    std::atomic<int> reads = 0;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (writing) {
            const SharedFileResult<SharedFile> file =
                SharedFile::open(shared, u"config.json"_s, {.minimum = 1, .maximum = large.size()});
            const SharedFileResult<QByteArray> bytes = file ? file.value().readAll() : file.error();
            if (!bytes || (bytes.value() != small && bytes.value() != large))
                ++torn;
            ++reads;
        }
    });
    for (int round = 0; round < 40 || (reads < 40 && round < 2000); ++round)
        ASSERT_TRUE(shared.writeAtomically(u"config.json"_s, round % 2 ? small : large).ok());
    writing = false;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(entries(), QStringList{u"config.json"_s});
}

TEST_F(SharedFolderTest, failedAtomicWritesLeaveTheTargetAndNoTemporaryFile)
{
    makeFolder(u"occupied"_s);
    writeFile(u"occupied/inside"_s, "x");
    const SharedFolder shared = openFolder();

    const SharedFileResult<> renameFails = shared.writeAtomically(u"occupied"_s, "data");
    ASSERT_FALSE(renameFails.ok());
    EXPECT_EQ(renameFails.failure(), SharedFileFailure::RenameFailed);

    const SharedFileResult<> createFails = shared.writeAtomically(QString(250, u'n'), "data");
    ASSERT_FALSE(createFails.ok());
    EXPECT_EQ(createFails.failure(), SharedFileFailure::CreateFailed);
    EXPECT_EQ(createFails.error().code, ENAMETOOLONG);

    EXPECT_EQ(shared.writeAtomically(u"../escape"_s, "data").failure(), SharedFileFailure::InvalidName);
    EXPECT_EQ(entries(), QStringList{u"occupied"_s});
    EXPECT_EQ(entries(u"occupied"_s), QStringList{u"inside"_s});
}

// A file-size limit makes the write itself fail, as a full disk would.
TEST_F(SharedFolderTest, aWriteThatFailsHalfwayKeepsTheOldContent)
{
    writeFile(u"sound-mix.draft.json"_s, "old");
    const SharedFolder shared = openFolder();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const SharedFileResult<> result = shared.writeAtomically(u"sound-mix.draft.json"_s, QByteArray(4096, 'n'));

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure(), SharedFileFailure::WriteFailed);
    EXPECT_EQ(result.error().code, EFBIG);
    EXPECT_EQ(readFile(u"sound-mix.draft.json"_s), "old");
    EXPECT_EQ(entries(), QStringList{u"sound-mix.draft.json"_s});
}

TEST_F(SharedFolderTest, removeIfUnchangedRemovesOnlyTheFileThatWasRead)
{
    writeFile(u"desktop-bootstrap.json"_s, "first");
    const SharedFolder shared = openFolder();
    const FileIdentity read = shared.lookup(u"desktop-bootstrap.json"_s).value().identity;

    writeFile(u"swap"_s, "second");
    ASSERT_EQ(::rename(native(path(u"swap"_s)).constData(), native(path(u"desktop-bootstrap.json"_s)).constData()), 0);
    const SharedFileResult<> swapped = shared.removeIfUnchanged(u"desktop-bootstrap.json"_s, read);
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.failure(), SharedFileFailure::Replaced);
    EXPECT_EQ(readFile(u"desktop-bootstrap.json"_s), "second");

    const FileIdentity current = shared.lookup(u"desktop-bootstrap.json"_s).value().identity;
    EXPECT_TRUE(shared.removeIfUnchanged(u"desktop-bootstrap.json"_s, current).ok());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(shared.removeIfUnchanged(u"desktop-bootstrap.json"_s, current).ok()) << "gone counts as removed";
}

TEST_F(SharedFolderTest, createExclusiveMakesANewPrivateFileAndNeverOpensWhatIsThere)
{
    writeFile(u"elsewhere"_s, "untouched");
    makeLink(u"link"_s, path(u"elsewhere"_s));
    writeFile(u"taken"_s, "old");
    const SharedFolder shared = openFolder();

    SharedFileResult<OwnedFd> created = shared.createExclusive(u"clip.wav"_s);
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(::write(created.value().get(), "RIFF", 4), 4);
    EXPECT_EQ(readFile(u"clip.wav"_s), "RIFF");
    EXPECT_EQ(shared.lookup(u"clip.wav"_s).value().permissions, 0600u);

    for (const QString& name : {u"link"_s, u"taken"_s}) {
        SCOPED_TRACE(name.toStdString());
        const SharedFileResult<OwnedFd> refused = shared.createExclusive(name);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.failure(), SharedFileFailure::CreateFailed);
    }
    EXPECT_EQ(shared.createExclusive(u"../clip.wav"_s).failure(), SharedFileFailure::InvalidName);
    EXPECT_EQ(readFile(u"elsewhere"_s), "untouched");
    EXPECT_EQ(readFile(u"taken"_s), "old");
}

TEST_F(SharedFolderTest, entryNamesListsEveryEntryFromTheStart)
{
    writeFile(u"a"_s, "x");
    makeLink(u"b"_s, path(u"missing"_s));
    makeFolder(u"c"_s);
    const SharedFolder shared = openFolder();
    for (int reading = 0; reading < 2; ++reading) {
        SharedFileResult<QStringList> names = shared.entryNames();
        ASSERT_TRUE(names.ok());
        QStringList sorted = names.value();
        sorted.sort();
        EXPECT_EQ(sorted, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    }
}

TEST_F(SharedFolderTest, removeTreatsAMissingEntryAsRemoved)
{
    writeFile(u"sound-mix.json"_s, "{}");
    const SharedFolder shared = openFolder();
    EXPECT_TRUE(shared.remove(u"sound-mix.json"_s).ok());
    EXPECT_TRUE(shared.remove(u"sound-mix.json"_s).ok());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(shared.remove(u".."_s).failure(), SharedFileFailure::InvalidName);
}

TEST_F(SharedFolderTest, lockIsExclusiveAndNeverWaits)
{
    std::optional<SharedFolder> holder(openFolder());
    ASSERT_TRUE(holder->tryLockExclusive().ok());
    const SharedFolder other = openFolder();
    const SharedFileResult<> refused = other.tryLockExclusive();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure(), SharedFileFailure::Locked);
    holder.reset();
    EXPECT_TRUE(other.tryLockExclusive().ok()) << "closing the holder releases its lock";
}

}  // namespace
