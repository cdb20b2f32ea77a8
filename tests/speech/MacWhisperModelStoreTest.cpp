/*
 * Exercises a model store that downloads, verifies, installs, lists and removes model files, with
 * a local HTTP hub standing in for the network. The fixture generates two payloads and tells the
 * store their sizes and SHA-256 digests, so what the hub serves decides the outcome. Preferences
 * point the store at the hub, and its files land in a temporary directory. Downloads run
 * asynchronously: a test registers a reply, calls download(), waits until nothing is downloading,
 * and then looks at the error, the installed list and the files on disk.
 */
#include "speech/MacWhisperModelStore.h"

#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Kind = MacVoiceInputPrefs::WhisperModelKind;

// Larger than one read of the download, so it arrives in several pieces.
QByteArray payload(char seed, qsizetype size = 600'000)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The offset is i * 7 modulo 251: 0, 7, 14, up to 245 at i = 35, then 1 at i = 36. The pattern
    // repeats after 251 bytes, and the cast wraps sums that do not fit a char.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 % 251);
    return bytes;
}

QString sha256(const QByteArray& bytes)
{
    // toHex() gives lower-case digits, which the test of digest case relies on.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

HubReply modelFile(const QByteArray& bytes)
{
    return std::move(HubReply::status(200).body(bytes, "application/octet-stream"));
}

class MacWhisperModelStoreTest : public ::testing::Test {
protected:
    // Failures are logged at debug level, so the category is switched on for LogCapture to see
    // them. Filter rules are process-wide, hence the reset in the destructor.
    MacWhisperModelStoreTest() { QLoggingCategory::setFilterRules(u"com.cvqk93.corvane.mac.client.debug=true"_s); }
    ~MacWhisperModelStoreTest() override { QLoggingCategory::setFilterRules(QString()); }

    MacWhisperModelStore::Options options()
    {
        // The callback captures the fixture and works out size and digest when called, so a store
        // made with these options must not outlive the test.
        return {root.filePath(u"models"_s), [this](Kind kind) {
                    const QByteArray& bytes = kind == Kind::smallEnQ5_1 ? small : large;
                    return MacModelExpectation{bytes.size(), sha256(bytes)};
                }};
    }

    static QString path(const QString& name) { return u"/models/"_s + name; }
    QString smallPath() const { return path(u"ggml-small.en-q5_1.bin"_s); }
    QString largePath() const { return path(u"ggml-large-v3-turbo-q5_0.bin"_s); }

    QStringList partialFiles() const
    {
        // Part files start with a dot, so QDir::Hidden is needed. Without it the list would stay
        // empty and the checks for leftovers would pass for the wrong reason.
        return QDir(root.filePath(u"models"_s)).entryList({u"*.part"_s}, QDir::Files | QDir::Hidden | QDir::System);
    }

    QByteArray installedBytes(const MacWhisperModelStore& store, Kind kind) const
    {
        QFile file(store.modelPath(kind));
        // A file that cannot be opened reads as empty, so a missing model fails the comparison
        // with its expected bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void putFile(const QString& filePath, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QFile file(filePath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    // Waits until the store has no download running.
    static bool settled(const MacWhisperModelStore& store)
    {
        // downloading() is an optional: this asks whether it holds no kind, not whether the kind
        // is zero.
        return waitUntil([&] { return !store.downloading(); });
    }

    QStringList logged() const { return log.messages(QtDebugMsg); }

    // The preferences read the base URL when made, so it is set before them.
    static UserDefaults& servedBy(UserDefaults& defaults, const TestHub& hub)
    {
        // Returns the object it was given, so that the URL can be written inside the initialiser
        // of prefs.
        defaults.setString(MacVoiceInputPrefs::ModelDownloadBaseURLKey, hub.url(u"/models/"_s).toString());
        return defaults;
    }

    // Members are initialised in the order declared, and prefs needs the hub's URL and the
    // defaults, which need the temporary directory. Keep hub and root ahead of them.
    TestHub hub;
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(u"defaults.ini"_s)};
    MacVoiceInputPrefs prefs{servedBy(defaults, hub)};
    const QByteArray small = payload('s');
    // Half the size of small and with another seed, so mixing up the two kinds shows in both the
    // size and the digest.
    const QByteArray large = payload('l', 300'000);
    LogCapture log;
};

}  // namespace

TEST_F(MacWhisperModelStoreTest, aVerifiedModelIsMovedIntoPlaceWithProgressUpTo1)
{
    struct Case {
        const char* name;
        HubReply reply;
    };
    // A chunked reply announces no length, so progress has to be measured against the expected
    // size. The redirect leads to a second path that serves the same bytes.
    const Case cases[] = {
        {"announcedLength", modelFile(small)},
        {"noContentLength", std::move(modelFile(small).chunked(100'000))},
        {"redirected", HubReply::redirect(302, hub.url(u"/cdn/small"_s))},
    };
    hub.on("GET", u"/cdn/small"_s).reply(modelFile(small));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", smallPath()).reply(c.reply);
        MacWhisperModelStore store(prefs, options());
        EXPECT_TRUE(store.installed().isEmpty());
        QList<double> progress;
        QObject::connect(&store, &MacWhisperModelStore::progressChanged, [&](double value) { progress.append(value); });

        store.download(Kind::smallEnQ5_1);
        // The kind is set before download() returns, without a turn of the event loop.
        EXPECT_EQ(store.downloading(), Kind::smallEnQ5_1);
        ASSERT_TRUE(settled(store));
        EXPECT_EQ(store.downloadError(), std::nullopt);
        EXPECT_EQ(store.installed(), QList<Kind>{Kind::smallEnQ5_1});
        EXPECT_EQ(installedBytes(store, Kind::smallEnQ5_1), small);
        struct stat status {};
        ::stat(QFile::encodeName(store.modelPath(Kind::smallEnQ5_1)).constData(), &status);
        // The mask drops the file type and keeps the permission bits: 0100600 & 07777 is 0600,
        // read and write for the owner alone.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_TRUE(partialFiles().isEmpty());

        // Three closing values plus at least one from the transfer. With fewer, transfer would be
        // empty and last() below would be invalid.
        ASSERT_GE(progress.size(), 4);
        // After the transfer come 0.99 and 1.0, then 0.0 as the store goes back to idle.
        EXPECT_EQ(progress.mid(progress.size() - 3), (QList<double>{0.99, 1.0, 0.0}));
        const QList<double> transfer = progress.first(progress.size() - 3);
        // Reports are at least one hundredth apart. The 1e-9 allows for a difference of two
        // doubles that lands just under 0.01.
        for (qsizetype i = 1; i < transfer.size(); ++i)
            EXPECT_GE(transfer[i] - transfer[i - 1], 0.01 - 1e-9);
        EXPECT_LE(transfer.last(), 0.95);
        EXPECT_GT(transfer.last(), 0.9) << "the whole body counts, by the announced or the expected size";
        // The cases share one directory, and the next one begins by expecting nothing installed.
        QFile::remove(store.modelPath(Kind::smallEnQ5_1));
    }
}

TEST_F(MacWhisperModelStoreTest, aFailedDownloadLeavesNoPartAndTheOlderCopyInPlace)
{
    QByteArray flipped = small;
    // One flipped bit leaves the length right, so the digest alone gives this body away.
    flipped[100] = static_cast<char>(flipped[100] ^ 1);
    struct Case {
        const char* name;
        HubReply reply;
        QString error;
    };
    // The body that is too long has 600,001 bytes against an expected 600,000 and gets the same
    // message as a wrong digest. The truncated one stops after 200,000 bytes.
    const Case cases[] = {
        {"digestMismatch", modelFile(flipped),
         u"Downloaded Whisper model failed SHA-256 verification and was discarded."_s},
        {"longerThanExpected", modelFile(small + "x"),
         u"Downloaded Whisper model failed SHA-256 verification and was discarded."_s},
        {"truncatedBody", std::move(modelFile(small).cutAfter(200'000)), u"The network connection was lost."_s},
        {"notFound", HubReply::status(404), u"HTTP 404"_s},
        {"serverError", std::move(HubReply::status(503).body("busy", "text/plain")), u"HTTP 503"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        hub.on("GET", smallPath()).reply(c.reply);
        MacWhisperModelStore store(prefs, options());
        putFile(store.modelPath(Kind::smallEnQ5_1), "older copy");
        // The file was put there after the store was made, so the store has to look again.
        store.refreshInstalled();

        store.download(Kind::smallEnQ5_1);
        ASSERT_TRUE(settled(store));
        EXPECT_EQ(store.downloadError(), c.error);
        EXPECT_EQ(store.progress(), 0.0);
        EXPECT_EQ(installedBytes(store, Kind::smallEnQ5_1), "older copy");
        EXPECT_EQ(store.installed(), QList<Kind>{Kind::smallEnQ5_1});
        EXPECT_TRUE(partialFiles().isEmpty());
        // Exactly one line per failure, with the same text for all five cases. The status and the
        // error text stay out of it.
        EXPECT_EQ(logged(), QStringList{u"STT: Whisper model download failed"_s});
    }
}

TEST_F(MacWhisperModelStoreTest, aVerifiedDownloadReplacesAnInstalledModelAndMatchesAnyDigestCase)
{
    hub.on("GET", smallPath()).reply(modelFile(small));
    MacWhisperModelStore::Options upper = options();
    // The expected digest is in upper case here, so a comparison that minds case would reject a
    // good file.
    upper.expectation = [this](Kind) { return MacModelExpectation{small.size(), sha256(small).toUpper()}; };
    MacWhisperModelStore store(prefs, upper);
    putFile(store.modelPath(Kind::smallEnQ5_1), "older copy");
    store.download(Kind::smallEnQ5_1);
    ASSERT_TRUE(settled(store));
    EXPECT_EQ(store.downloadError(), std::nullopt);
    EXPECT_EQ(installedBytes(store, Kind::smallEnQ5_1), small);
}

TEST_F(MacWhisperModelStoreTest, cancellingStopsTheTransferQuietlyAndKeepsTheLastError)
{
    // A failure comes first, so that there is an old error for the next download to clear.
    hub.on("GET", smallPath()).reply(HubReply::status(404));
    MacWhisperModelStore store(prefs, options());
    store.download(Kind::smallEnQ5_1);
    ASSERT_TRUE(settled(store));
    ASSERT_EQ(store.downloadError(), u"HTTP 404"_s);

    // 600,000 bytes in pieces of 20,000, 20 ms apart, take about 30 steps or 600 ms, which leaves
    // time to cancel midway.
    hub.on("GET", smallPath()).reply(std::move(modelFile(small).drip(20'000, 20ms)));
    store.download(Kind::smallEnQ5_1);
    EXPECT_EQ(store.downloadError(), std::nullopt) << "a new download clears it";
    ASSERT_TRUE(waitUntil([&] { return store.progress() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return !partialFiles().isEmpty(); }));
    store.cancelDownload();
    // Kind and progress are reset by the time cancelDownload() returns, while the part file may go
    // a little later, so its removal is waited for.
    EXPECT_EQ(store.downloading(), std::nullopt);
    EXPECT_EQ(store.progress(), 0.0);
    EXPECT_TRUE(waitUntil([&] { return partialFiles().isEmpty(); })) << "removed as it winds down";
    EXPECT_TRUE(hub.waitForClientClose(hub.connectionCount()));
    EXPECT_EQ(store.downloadError(), std::nullopt) << "a cancellation is no failure";
    EXPECT_TRUE(store.installed().isEmpty());
    // The 404 at the start logged its own failure line, which must not count below.
    log.clear();
    EXPECT_FALSE(spinUntil([&] { return !logged().isEmpty(); }, 200ms));
}

TEST_F(MacWhisperModelStoreTest, aNewDownloadReplacesTheRunningOneWithoutDisturbingIt)
{
    hub.on("GET", smallPath()).reply(std::move(modelFile(small).drip(20'000, 20ms)));
    hub.on("GET", largePath()).reply(modelFile(large));
    MacWhisperModelStore store(prefs, options());
    QList<std::optional<Kind>> downloading;
    QObject::connect(&store, &MacWhisperModelStore::downloadingChanged,
                     [&] { downloading.append(store.downloading()); });
    store.download(Kind::smallEnQ5_1);
    ASSERT_TRUE(waitUntil([&] { return store.progress() > 0; }));
    store.download(Kind::largeV3TurboQ5_0);
    EXPECT_EQ(store.downloading(), Kind::largeV3TurboQ5_0);
    ASSERT_TRUE(settled(store));
    EXPECT_EQ(store.downloadError(), std::nullopt);
    EXPECT_EQ(store.installed(), QList<Kind>{Kind::largeV3TurboQ5_0});
    // Replacing a download passes through no value, so listeners see the first one end before the
    // second begins.
    EXPECT_EQ(downloading,
              (QList<std::optional<Kind>>{Kind::smallEnQ5_1, std::nullopt, Kind::largeV3TurboQ5_0, std::nullopt}));
    // The replaced transfer cleans up in its own time, possibly after the new one has finished.
    EXPECT_TRUE(waitUntil([&] { return partialFiles().isEmpty(); }));
}

TEST_F(MacWhisperModelStoreTest, removeDeletesTheFileAndStopsItsDownloadFirst)
{
    MacWhisperModelStore store(prefs, options());
    putFile(store.modelPath(Kind::largeV3TurboQ5_0), "large");
    store.refreshInstalled();
    store.remove(Kind::largeV3TurboQ5_0);
    EXPECT_FALSE(QFile::exists(store.modelPath(Kind::largeV3TurboQ5_0)));
    EXPECT_TRUE(store.installed().isEmpty());
    // Made after the first removal, so it counts the signal of the second one alone.
    QSignalSpy refreshed(&store, &MacWhisperModelStore::installedChanged);
    store.remove(Kind::largeV3TurboQ5_0);
    EXPECT_EQ(refreshed.count(), 1) << "removing what is not there only refreshes";

    hub.on("GET", smallPath()).reply(std::move(modelFile(small).drip(20'000, 20ms)));
    store.download(Kind::smallEnQ5_1);
    ASSERT_TRUE(waitUntil([&] { return store.progress() > 0; }));
    store.remove(Kind::smallEnQ5_1);
    EXPECT_EQ(store.downloading(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return partialFiles().isEmpty(); }));
    EXPECT_TRUE(store.installed().isEmpty());
}

TEST_F(MacWhisperModelStoreTest, leftoversOfAnEarlierRunAreSweptAndEmptyFilesDoNotCount)
{
    const QString models = root.filePath(u"models"_s);
    putFile(models + u"/.ggml-small.en-q5_1.bin.0F3C2A1B-0000-4000-8000-000000000000.part"_s, "half");
    putFile(models + u"/ggml-small.en-q5_1.bin"_s, {});
    putFile(models + u"/ggml-large-v3-turbo-q5_0.bin"_s, "large");
    // A const store with no refresh: the sweep and the listing must both come from the
    // constructor.
    const MacWhisperModelStore store(prefs, options());
    EXPECT_TRUE(partialFiles().isEmpty());
    // The five bytes "large" count as installed although 300,000 are expected, so listing does not
    // verify size or digest.
    EXPECT_EQ(store.installed(), QList<Kind>{Kind::largeV3TurboQ5_0});
    EXPECT_FALSE(store.isInstalled(Kind::smallEnQ5_1));
}
