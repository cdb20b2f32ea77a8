#include "update/MacAppInstaller.h"

#include "update/MacSelfUpdateError.h"

#include "SelfUpdateTestFiles.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;

QByteArray manifestOf(int build)
{
    return R"({"identifier":"com.cvqk93.corvane.mac","version":"0.1.0","build":")" + QByteArray::number(build) + "\"}";
}

// An installed copy as cmake --install lays it out.
void makeApp(const QString& root, int build, std::optional<QByteArray> manifest = std::nullopt)
{
    ASSERT_TRUE(writeTestFile(root + u"/bin/CorvaneMac"_s, "#!/bin/sh\necho build " + QByteArray::number(build) + '\n', ExecutablePermissions));
    ASSERT_TRUE(writeTestFile(root + u"/manifest.json"_s, manifest.value_or(manifestOf(build))));
    ASSERT_TRUE(writeTestFile(root + u"/share/notes.txt"_s, "notes of build " + QByteArray::number(build)));
}

// Every entry under the folder with its type, mode and bytes, to compare trees byte for byte.
QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        QFile file(path);
        const QByteArray bytes = S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        tree.insert(QDir(root).relativeFilePath(path), QByteArray::number(status.st_mode, 8) + ' ' + bytes);
    }
    return tree;
}

ino_t inodeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The installed copy in opt/Corvane and a checked new copy in a work folder beside it.
class MacAppInstallerTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString installed = root.filePath(u"opt/Corvane"_s);
    QString backup = installed + u".prev"_s;
    QString newCopy = root.filePath(u"opt/corvane-update-1/extracted/CorvaneMac"_s);

    void SetUp() override
    {
        makeApp(installed, 7);
        makeApp(newCopy, 8);
    }

    std::optional<Kind> install(MacAppInstaller::Exchange exchange = nullptr)
    {
        return failureOf([&] { MacAppInstaller(false, exchange).install(installed, newCopy); });
    }
};

int exchangeUnsupported(int, const char*, int, const char*, unsigned)
{
    errno = EINVAL;
    return -1;
}

TEST_F(MacAppInstallerTest, checkLocationRefusesWhatCannotReplaceItself)
{
    const QString buildTree = root.filePath(u"build/CorvaneMac"_s);
    ASSERT_TRUE(writeTestFile(buildTree + u"/CorvaneMac"_s, "#!/bin/sh\n", ExecutablePermissions));
    ASSERT_TRUE(writeTestFile(buildTree + u"/manifest.json"_s, manifestOf(7)));
    const QString linkedExecutable = root.filePath(u"linked/Corvane"_s);
    makeApp(linkedExecutable, 7);
    ASSERT_TRUE(QFile::remove(linkedExecutable + u"/bin/CorvaneMac"_s));
    ASSERT_TRUE(QFile::link(installed + u"/bin/CorvaneMac"_s, linkedExecutable + u"/bin/CorvaneMac"_s));
    const QString linkedFolder = root.filePath(u"opt/CorvaneLink"_s);
    ASSERT_TRUE(QFile::link(installed, linkedFolder));
    const QString appImage = root.filePath(u"tmp/.mount_CorvanXk2Q/usr"_s);
    makeApp(appImage, 7);
    const QString executableOnly = root.filePath(u"folder/Corvane"_s);
    makeApp(executableOnly, 7);
    ASSERT_TRUE(QFile(executableOnly + u"/bin/CorvaneMac"_s).setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    struct Case {
        const char* name;
        QString app;
        std::optional<Kind> failure;
    };
    const Case cases[] = {
        {"installedCopy", installed, std::nullopt},
        {"installedCopyWithTrailingSlash", installed + u'/', std::nullopt},
        {"buildTree", buildTree, Kind::notWritable},
        {"executableIsALink", linkedExecutable, Kind::notWritable},
        {"folderIsALink", linkedFolder, Kind::notWritable},
        {"executableNotExecutable", executableOnly, Kind::notWritable},
        {"appImageMount", appImage, Kind::notWritable},
        {"missing", root.filePath(u"nowhere/Corvane"_s), Kind::notWritable},
    };
    const MacAppInstaller installer(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { installer.checkLocation(c.app); }), c.failure);
    }
}

TEST_F(MacAppInstallerTest, checkLocationRefusesAFolderTheUserCannotWrite)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    const QString folder = QFileInfo(installed).path();
    ASSERT_TRUE(QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(failureOf([&] { MacAppInstaller(false).checkLocation(installed); }), Kind::notWritable);
    QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Holds a mount namespace of its own, made without privileges (a user namespace), in which the
// folder is bind-mounted read-only; the test reaches that view of it through the holder's root in
// /proc, while everything else sees the folder writable.
class ReadOnlyMountHolder {
public:
    explicit ReadOnlyMountHolder(const QString& folder)
    {
        const QString script = u"mount --bind -o ro \"$1\" \"$1\" && echo mounted && exec sleep 300"_s;
        m_holder.start(u"unshare"_s, {u"-rm"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, folder});
        const bool mounted = m_holder.waitForStarted() && waitForLine();
        if (!mounted)
            m_problem = QString::fromLocal8Bit(m_holder.readAllStandardError()).trimmed();
    }
    ~ReadOnlyMountHolder()
    {
        m_holder.kill();
        m_holder.waitForFinished();
    }

    // Why no such mount could be made; empty when it was.
    const QString& problem() const { return m_problem; }
    // The path as the holder's mount namespace sees it.
    QString seen(const QString& path) const { return u"/proc/%1/root%2"_s.arg(m_holder.processId()).arg(path); }

private:
    bool waitForLine()
    {
        return spinUntil([&] { return m_holder.canReadLine() || m_holder.state() == QProcess::NotRunning; }) &&
               m_holder.readLine().trimmed() == "mounted";
    }

    QProcess m_holder;
    QString m_problem;
};

TEST_F(MacAppInstallerTest, checkLocationRefusesAReadOnlyMount)
{
    const QString elsewhere = root.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    struct Case {
        const char* name;
        QString mounted;  // read-only where the holder sees it
        std::optional<Kind> failure;
    };
    const Case cases[] = {
        {"theApplicationsFolder", installed, Kind::notWritable},
        {"theFolderHoldingIt", QFileInfo(installed).path(), Kind::notWritable},
        {"anotherFolder", elsewhere, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOnlyMountHolder holder(c.mounted);
        if (!holder.problem().isEmpty())
            GTEST_SKIP() << "no read-only mount without privileges here: " << holder.problem().toStdString();
        ASSERT_TRUE(QFileInfo::exists(holder.seen(installed + u"/manifest.json"_s)));
        EXPECT_EQ(failureOf([&] { MacAppInstaller(false).checkLocation(holder.seen(installed)); }), c.failure);
        EXPECT_EQ(failureOf([&] { MacAppInstaller(false).checkLocation(installed); }), std::nullopt)
            << "outside the holder's view the folder stays writable";
    }
}

TEST_F(MacAppInstallerTest, installSwapsTheNewCopyInAndKeepsTheRunningFilesReadable)
{
    // A leftover backup of an earlier run goes first.
    makeApp(backup, 5);
    const QMap<QString, QByteArray> newTree = treeOf(newCopy);
    const ino_t newFolder = inodeOf(newCopy);
    // The running process holds its executable open.
    const int running = ::open(QFile::encodeName(installed + u"/bin/CorvaneMac"_s).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);

    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(treeOf(installed), newTree);
    EXPECT_EQ(inodeOf(installed), newFolder) << "moved, not copied";
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_FALSE(QFileInfo::exists(newCopy));
    char bytes[64] = {};
    EXPECT_EQ(QByteArray(bytes, int(::pread(running, bytes, sizeof bytes, 0))), "#!/bin/sh\necho build 7\n");
    ::close(running);
}

TEST_F(MacAppInstallerTest, aFailureAfterTheExchangePutsTheOldCopyBackByteForByte)
{
    const QMap<QString, QByteArray> oldTree = treeOf(installed);
    struct Case {
        const char* name;
        MacAppInstaller::Exchange exchange;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"manifestMissing", nullptr, [&] { QFile::remove(newCopy + u"/manifest.json"_s); }},
        {"manifestWithoutBuild", nullptr, [&] { writeTestFile(newCopy + u"/manifest.json"_s, R"({"identifier":"x","version":"0.1.0"})"); }},
        {"executableMissing", nullptr, [&] { QFile::remove(newCopy + u"/bin/CorvaneMac"_s); }},
        {"executableNotExecutable", nullptr,
         [&] { QFile(newCopy + u"/bin/CorvaneMac"_s).setPermissions(QFile::ReadOwner | QFile::WriteOwner); }},
        {"twoMovesManifestMissing", exchangeUnsupported, [&] { QFile::remove(newCopy + u"/manifest.json"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(newCopy).removeRecursively();
        makeApp(newCopy, 8);
        c.spoil();
        EXPECT_EQ(install(c.exchange), Kind::installFailed);
        EXPECT_EQ(treeOf(installed), oldTree);
        EXPECT_FALSE(QFileInfo::exists(backup));
    }
}

TEST_F(MacAppInstallerTest, withoutAnExchangeTwoMovesInstall)
{
    const QMap<QString, QByteArray> newTree = treeOf(newCopy);
    EXPECT_EQ(install(exchangeUnsupported), std::nullopt);
    EXPECT_EQ(treeOf(installed), newTree);
    EXPECT_FALSE(QFileInfo::exists(backup));
}

TEST_F(MacAppInstallerTest, aNewCopyOnAnotherFileSystemChangesNothing)
{
    QTemporaryDir shared(u"/dev/shm/corvane-installer-XXXXXX"_s);
    struct stat here {}, there {};
    if (!shared.isValid() || ::stat(QFile::encodeName(root.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(shared.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    newCopy = shared.filePath(u"CorvaneMac"_s);
    makeApp(newCopy, 8);
    const QMap<QString, QByteArray> oldTree = treeOf(installed);
    const QMap<QString, QByteArray> newTree = treeOf(newCopy);
    EXPECT_EQ(install(), Kind::installFailed);
    EXPECT_EQ(treeOf(installed), oldTree);
    EXPECT_EQ(treeOf(newCopy), newTree);
    EXPECT_FALSE(QFileInfo::exists(backup));
}

TEST(MacAppInstaller, relaunchWaitsForTheProcessToEndThenStartsTheInstalledCopy)
{
    QTemporaryDir root;
    const QString pwned = root.filePath(u"pwned"_s);
    const QString app = root.filePath(u"Corvane with space 'single' \"double\" $(touch "_s + pwned + u") `touch "_s + pwned
                                      + u"`\nnewline; exit"_s);
    const QString record = root.filePath(u"record"_s);
    ASSERT_TRUE(writeTestFile(app + u"/bin/CorvaneMac"_s,
                          "#!/bin/sh\nprintf '%s|' \"$0\" \"$#\" > '" + QFile::encodeName(record) + ".part'\nmv '"
                              + QFile::encodeName(record) + ".part' '" + QFile::encodeName(record) + "'\n",
                          ExecutablePermissions));
    QProcess running;
    running.start(u"sleep"_s, {u"60"_s});
    ASSERT_TRUE(running.waitForStarted());

    ASSERT_TRUE(MacAppInstaller::relaunchAfter(running.processId(), app));
    EXPECT_FALSE(spinUntil([&] { return QFileInfo::exists(record); }, std::chrono::milliseconds(1000)))
        << "started while the old process still ran";
    running.kill();
    running.waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(record); }));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), app + u"/bin/CorvaneMac|0|"_s);
    EXPECT_FALSE(QFileInfo::exists(pwned));
}

TEST(MacAppInstaller, relaunchStartsNothingWhenNotAllowed)
{
    EXPECT_FALSE(MacAppInstaller(false).relaunch(u"/nonexistent/Corvane"_s));
}

}  // namespace
