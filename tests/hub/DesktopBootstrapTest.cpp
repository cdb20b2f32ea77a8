#include "hub/DesktopBootstrap.h"

#include "platform/EventLoopHop.h"
#include "platform/SharedFileFixture.h"
#include "support/LogCapture.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString first = u"desktop-bootstrap.json"_s;
const QString second = u"local-desktop-bootstrap.json"_s;

QByteArray bootstrapJson(const char* token)
{
    return R"({"url":"https://hub.tail.ts.net","token":")" + QByteArray(token) + R"("})";
}

// The saves an import made, and whether they fail.
struct SaveLog {
    QList<Pairing> saved;
    bool fail = false;
    std::function<void()> duringSave;
};

QCoro::Task<> recordSave(SaveLog* log, Pairing pairing)
{
    co_await yieldNow();  // a keychain answers later
    log->saved << pairing;
    if (log->duringSave)
        log->duringSave();
    if (log->fail)
        throw std::runtime_error("keychain refused");
}

class DesktopBootstrapTest : public SharedFileFixture {
public:
    QStringList candidates() const { return {path(first), path(second)}; }

    std::optional<Pairing> import(uid_t owner = ::geteuid())
    {
        SaveLog* log = &m_saves;
        return runTask(importDesktopBootstrapPairing(
            candidates(), [log](Pairing pairing) { return recordSave(log, std::move(pairing)); }, owner));
    }

    static std::optional<QString> tokenOf(const std::optional<Pairing>& pairing)
    {
        return pairing ? std::optional(pairing->token()) : std::nullopt;
    }

    SaveLog m_saves;
};

struct ImportCase {
    const char* name;
    std::function<void(DesktopBootstrapTest&)> arrange;
    std::optional<QString> imported;  // the token
    QStringList remaining;
};

}  // namespace

TEST_F(DesktopBootstrapTest, importsTheFirstAcceptableFileAndRemovesOnlyIt)
{
    const QByteArray atLimit = bootstrapJson("limit").leftJustified(DesktopBootstrapFileLimit, ' ');
    const QByteArray overLimit = atLimit + ' ';
    const ImportCase cases[] = {
        {"bothValidFirstWins",
         [](auto& t) {
             t.writeFile(first, bootstrapJson("one"));
             t.writeFile(second, bootstrapJson("two"));
         },
         u"one"_s, {second}},
        {"onlySecond", [](auto& t) { t.writeFile(second, bootstrapJson("two")); }, u"two"_s, {}},
        {"invalidFirstThenSecond",
         [](auto& t) {
             t.writeFile(first, R"({"url":"https://hub.tail.ts.net"})");
             t.writeFile(second, bootstrapJson("two"));
         },
         u"two"_s, {first}},
        {"exactlyAtTheSizeLimit", [&](auto& t) { t.writeFile(first, atLimit); }, u"limit"_s, {}},
        {"overTheSizeLimit", [&](auto& t) { t.writeFile(first, overLimit); }, std::nullopt, {first}},
        {"empty", [](auto& t) { t.writeFile(first, {}); }, std::nullopt, {first}},
        {"readableByOthers", [](auto& t) { t.writeFile(first, bootstrapJson("one"), 0644); }, std::nullopt, {first}},
        {"readableByGroup", [](auto& t) { t.writeFile(first, bootstrapJson("one"), 0640); }, std::nullopt, {first}},
        {"ownerReadOnly", [](auto& t) { t.writeFile(first, bootstrapJson("one"), 0400); }, std::nullopt, {first}},
        {"setUserIdBit", [](auto& t) { t.writeFile(first, bootstrapJson("one"), 04600); }, std::nullopt, {first}},
        {"linkToAValidFile",
         [](auto& t) {
             t.makeFolder(u"elsewhere"_s);
             t.writeFile(u"elsewhere/target.json"_s, bootstrapJson("one"));
             t.makeLink(first, t.path(u"elsewhere/target.json"_s));
         },
         std::nullopt, {first, u"elsewhere"_s}},
        {"fifo", [](auto& t) { t.makeFifo(first); }, std::nullopt, {first}},
        {"socket", [](auto& t) { t.makeSocket(first); }, std::nullopt, {first}},
        {"folder", [](auto& t) { t.makeFolder(first); }, std::nullopt, {first}},
        {"savedAtAsText",
         [](auto& t) { t.writeFile(first, R"({"url":"https://hub.tail.ts.net","token":"one","savedAt":"now"})"); },
         std::nullopt, {first}},
        {"savedAtNumber",
         [](auto& t) { t.writeFile(first, R"({"url":"https://hub.tail.ts.net","token":"one","savedAt":7.5e8})"); },
         u"one"_s, {}},
        {"plainHttpToAnotherMachine",
         [](auto& t) { t.writeFile(first, R"({"url":"http://hub.tail.ts.net","token":"one"})"); }, std::nullopt,
         {first}},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& entry : entries())
            ASSERT_TRUE(QFile::remove(path(entry)) || QDir(path(entry)).removeRecursively());
        m_saves = {};
        c.arrange(*this);

        const std::optional<Pairing> imported = import();

        EXPECT_EQ(tokenOf(imported), c.imported);
        EXPECT_EQ(m_saves.saved.size(), c.imported ? 1 : 0);
        EXPECT_EQ(entries(), c.remaining);
    }
}

TEST_F(DesktopBootstrapTest, importsOnceAndTheFileIsGoneAfterwards)
{
    writeFile(first, bootstrapJson("one"));

    const std::optional<Pairing> imported = import();

    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->baseURL(), QUrl(u"https://hub.tail.ts.net"_s));
    EXPECT_EQ(m_saves.saved, QList<Pairing>{*imported});
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(import(), std::nullopt);
    EXPECT_EQ(m_saves.saved.size(), 1);
}

TEST_F(DesktopBootstrapTest, aFailedSaveLeavesEveryFileForALaterStart)
{
    writeFile(first, bootstrapJson("one"));
    writeFile(second, bootstrapJson("two"));
    m_saves.fail = true;

    EXPECT_EQ(import(), std::nullopt);

    EXPECT_EQ(m_saves.saved.size(), 2);  // the second file was tried after the first failed
    EXPECT_EQ(entries(), (QStringList{first, second}));
}

TEST_F(DesktopBootstrapTest, theFolderMustBeOwnedAndNotWritableByOthers)
{
    struct Case {
        const char* name;
        mode_t folderMode;
        bool foreignOwner;
        bool imports;
    };
    const Case cases[] = {
        {"private", 0700, false, true},
        {"readableByAll", 0755, false, true},
        {"groupWritable", 0775, false, false},
        {"otherWritable", 0757, false, false},
        {"anotherUsers", 0700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(first, bootstrapJson("one"));
        ASSERT_EQ(::chmod(native(folder()).constData(), c.folderMode), 0);

        const std::optional<Pairing> imported = import(c.foreignOwner ? ::geteuid() + 1 : ::geteuid());

        EXPECT_EQ(imported.has_value(), c.imports);
        EXPECT_EQ(QFile::exists(path(first)), !c.imports);
    }
    ::chmod(native(folder()).constData(), 0700);
}

TEST_F(DesktopBootstrapTest, aRefusedFileIsLoggedOnceWithTheReasonAndNeverItsContents)
{
    struct Case {
        const char* name;
        std::function<void(DesktopBootstrapTest&)> arrange;
        uid_t ownerOffset;
        QString reason;
    };
    const Case cases[] = {
        {"mode", [](auto& t) { t.writeFile(first, bootstrapJson("secret-one"), 0644); }, 0, u"its mode is not 0600"_s},
        {"owner", [](auto& t) { t.writeFile(first, bootstrapJson("secret-one")); }, 1, u"its folder belongs to another user"_s},
        {"folderMode",
         [](auto& t) {
             t.writeFile(first, bootstrapJson("secret-one"));
             ::chmod(native(t.folder()).constData(), 0777);
         },
         0, u"its folder can be written by group or others"_s},
        {"size", [](auto& t) { t.writeFile(first, QByteArray(DesktopBootstrapFileLimit + 1, 'x')); }, 0, u"it is larger than"_s},
        {"empty", [](auto& t) { t.writeFile(first, {}); }, 0, u"it is empty"_s},
        {"badJson", [](auto& t) { t.writeFile(first, R"({"url":"secret-one",)"); }, 0, u"it holds no pairing"_s},
        {"fifo", [](auto& t) { t.makeFifo(first); }, 0, u"it is not a regular file"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        const LogCapture log;
        EXPECT_EQ(import(::geteuid() + c.ownerOffset), std::nullopt);
        const QStringList warnings = log.messages(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
        EXPECT_TRUE(warnings[0].contains(path(first))) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(c.reason)) << warnings[0].toStdString();
        EXPECT_FALSE(warnings[0].contains(u"secret-one"_s));
        ::chmod(native(folder()).constData(), 0700);
        QFile::remove(path(first));
    }
    const LogCapture quiet;
    EXPECT_EQ(import(), std::nullopt);
    EXPECT_TRUE(quiet.entries().isEmpty()) << "no file is no refusal";
}

TEST_F(DesktopBootstrapTest, aFileReplacedBeforeTheRemovalStaysAndNothingIsLogged)
{
    writeFile(first, bootstrapJson("one"));
    writeFile(u"replacement"_s, bootstrapJson("new"));
    m_saves.duringSave = [this] { ::rename(native(path(u"replacement"_s)).constData(), native(path(first)).constData()); };
    const LogCapture log;

    EXPECT_EQ(tokenOf(import()), u"one"_s);

    EXPECT_EQ(readFile(first), bootstrapJson("new"));
    EXPECT_TRUE(log.entries().isEmpty()) << log.messages(QtWarningMsg).join(u'\n').toStdString();
}

TEST_F(DesktopBootstrapTest, aFileRemovedDuringTheSaveCountsAsRemoved)
{
    writeFile(first, bootstrapJson("one"));
    m_saves.duringSave = [this] { QFile::remove(path(first)); };
    const LogCapture log;

    EXPECT_EQ(tokenOf(import()), u"one"_s);
    EXPECT_TRUE(log.entries().isEmpty());
}

namespace {

// Sets an environment variable, or unsets it, for as long as it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<QByteArray> value)
        : m_name(name), m_previous(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedEnvironment() { set(m_previous); }

private:
    void set(const std::optional<QByteArray>& value) const
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    const char* m_name;
    std::optional<QByteArray> m_previous;
};

}  // namespace

TEST(DesktopBootstrapFiles, areImportedFromTheHomeFolderUnlessATestHostRuns)
{
    const QString corvane = QDir::homePath() + u"/.corvane"_s;
    const QString file = corvane + u"/desktop-bootstrap.json"_s;
    ASSERT_TRUE(QDir().mkpath(corvane));
    QFile bootstrap(file);
    ASSERT_TRUE(bootstrap.open(QIODevice::WriteOnly));
    bootstrap.write(bootstrapJson("home"));
    bootstrap.close();
    ASSERT_TRUE(bootstrap.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    SaveLog saves;
    const auto importFiles = [&saves](QStringList files) {
        return runTask(importDesktopBootstrapPairing(
            std::move(files), [log = &saves](Pairing pairing) { return recordSave(log, std::move(pairing)); }));
    };

    for (const char* value : {"", "1"}) {
        SCOPED_TRACE(value);
        const ScopedEnvironment testHost("CV_MAC_TEST_HOST", QByteArray(value));
        EXPECT_TRUE(desktopBootstrapFiles().isEmpty());
        EXPECT_EQ(importFiles(desktopBootstrapFiles()), std::nullopt);
        EXPECT_TRUE(QFile::exists(file));
    }

    const ScopedEnvironment noTestHost("CV_MAC_TEST_HOST", std::nullopt);
    EXPECT_EQ(desktopBootstrapFiles(), (QStringList{file, corvane + u"/local-desktop-bootstrap.json"_s}));
    const std::optional<Pairing> imported = importFiles(desktopBootstrapFiles());
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->token(), u"home"_s);
    EXPECT_FALSE(QFile::exists(file));
    QDir(corvane).removeRecursively();
}

class RemoveOwnedFileTest : public SharedFileFixture {};

TEST_F(RemoveOwnedFileTest, removesAFileOfAnOwnedFolder)
{
    writeFile(u"pairing.json"_s, "{}", 0644);

    EXPECT_EQ(removeOwnedFile(path(u"pairing.json"_s)), std::error_code());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(removeOwnedFile(path(u"pairing.json"_s)), std::error_code());  // already gone
}

TEST_F(RemoveOwnedFileTest, refusesAFolderOfAnotherUserOrWritableByOthers)
{
    writeFile(u"pairing.json"_s, "{}");
    EXPECT_EQ(removeOwnedFile(path(u"pairing.json"_s), ::geteuid() + 1), std::errc::permission_denied);

    ASSERT_EQ(::chmod(native(folder()).constData(), 0770), 0);
    EXPECT_EQ(removeOwnedFile(path(u"pairing.json"_s)), std::errc::permission_denied);
    ::chmod(native(folder()).constData(), 0700);

    EXPECT_EQ(entries(), QStringList{u"pairing.json"_s});
}

TEST_F(RemoveOwnedFileTest, neverFollowsALinkedFolder)
{
    makeFolder(u"real"_s);
    writeFile(u"real/pairing.json"_s, "{}");
    makeLink(u"linked"_s, path(u"real"_s));

    EXPECT_TRUE(removeOwnedFile(path(u"linked/pairing.json"_s)));
    EXPECT_EQ(entries(u"real"_s), QStringList{u"pairing.json"_s});
}

TEST_F(RemoveOwnedFileTest, leavesTheFileWhileAnotherProgramHoldsTheFolderLock)
{
    writeFile(u"pairing.json"_s, "{}");
    const OwnedFd other(::open(native(folder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(removeOwnedFile(path(u"pairing.json"_s)), std::errc::operation_would_block);
    EXPECT_EQ(entries(), QStringList{u"pairing.json"_s});

    ASSERT_EQ(::flock(other.get(), LOCK_UN), 0);
    EXPECT_EQ(removeOwnedFile(path(u"pairing.json"_s)), std::error_code());
    EXPECT_TRUE(entries().isEmpty());
}
