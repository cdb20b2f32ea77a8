/*
 * Drives a whole self-update on real files in a temporary folder: download, check of size and
 * digest, unpacking, verification and replacement of the installed copy. Extraction, verification
 * and installation use the real classes, while a fake downloader serves bytes from memory. The
 * fixture installs build 7, offers build 8, and collects the phases and termination requests the
 * updater signals. A run continues after start returns, so the tests wait until the updater has no
 * task before they look at the disk. The work folder and archive checks are also called directly,
 * without a run.
 */
#include "update/MacSelfUpdater.h"

#include "platform/CancelToken.h"
#include "update/MacAppInstaller.h"
#include "update/MacArchiveExtractor.h"
#include "update/MacCodeVerifier.h"
#include "update/MacUpdateDownloading.h"
#include "update/UpdateOrigin.h"

#include "SelfUpdateTestFiles.h"
#include "UpdateSigningKey.h"
#include "support/FakeUpdateDownloader.h"
#include "support/TestZip.h"
#include "support/WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;
using Phase = MacSelfUpdater::Phase;

// The real installer, with relaunches recorded instead of started.
class RecordingInstaller final : public MacUpdateInstalling {
public:
    void checkLocation(const QString& app) const override { m_installer.checkLocation(app); }
    void install(const QString& app, const QString& copy) const override { m_installer.install(app, copy); }
    // Reporting success lets the run go on to ask for termination, which the first test counts.
    bool relaunch(const QString& app) const override
    {
        relaunched.append(app);
        return true;
    }
    // Mutable because the interface declares relaunch as const.
    mutable QStringList relaunched;

private:
    MacAppInstaller m_installer{false};
};

// The build is placed between quotes, since the verifier refuses a build given as a JSON number.
QByteArray manifestOf(int build)
{
    return R"({"identifier":"com.cvqk93.corvane.mac","version":"0.1.0","build":")" + QByteArray::number(build) + "\"}";
}

// The build appears in the script as well as in the manifest, so a test can read the installed
// executable and tell which build is in place. Another name gives an archive whose top folder is
// not the expected one.
TestZip appZip(int build, const QByteArray& name = "CorvaneMac")
{
    TestZip zip;
    zip.file(name + "/bin/CorvaneMac", "#!/bin/sh\necho build " + QByteArray::number(build) + '\n', TestZip::Executable);
    zip.file(name + "/manifest.json", manifestOf(build));
    return zip;
}

class MacSelfUpdaterTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last and the files outlive the updater and its parts.
    QTemporaryDir root;
    QString opt = root.filePath(u"opt"_s);
    QString installed = opt + u"/Corvane"_s;
    UpdateSigningKey key = UpdateSigningKey::generate();
    // Both are version 0.1.0; the build, 8 against 7, is what makes the release newer.
    ReleaseVersion release{0, 1, 0, 8};
    ReleaseVersion current{0, 1, 0, 7};
    std::shared_ptr<FakeUpdateDownloader> downloader = std::make_shared<FakeUpdateDownloader>();
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    // Read through the callback in Parts, so a test can change it after the updater has been
    // built.
    bool permitted = true;
    std::unique_ptr<MacSelfUpdater> updater;
    QList<Phase> phases;
    int terminations = 0;

    void SetUp() override
    {
        ASSERT_TRUE(writeTestFile(installed + u"/bin/CorvaneMac"_s, "#!/bin/sh\necho build 7\n", ExecutablePermissions));
        ASSERT_TRUE(writeTestFile(installed + u"/manifest.json"_s, manifestOf(7)));
        downloader->bytes = appZip(8).bytes();
        // The public key goes in twice because the signature is checked twice: by the updater when
        // a run starts, before anything is fetched, and by the verifier once the application is
        // unpacked.
        MacSelfUpdater::Parts parts{[this] { return permitted; },
                                    downloader,
                                    std::make_shared<MacArchiveExtractor>(),
                                    std::make_shared<MacCodeVerifier>(MacUpdateSignature(key.publicKey())),
                                    installer,
                                    MacSelfUpdater::defaultWorkParent,
                                    MacUpdateSignature(key.publicKey())};
        updater = std::make_unique<MacSelfUpdater>(installed, MacSelfUpdater::DefaultBundleIdentifier, parts);
        QObject::connect(updater.get(), &MacSelfUpdater::phaseChanged, [this](const Phase& phase) { phases.append(phase); });
        QObject::connect(updater.get(), &MacSelfUpdater::terminationRequested, [this] { ++terminations; });
    }

    // The package of the bytes the downloader serves, signed for the release.
    UpdatePackage package() const { return packageOf(downloader->bytes); }

    // Describes the bytes it is given, which need not be the ones the downloader serves; a
    // mismatch is made that way. The signature covers the identifier, the release and the digest.
    // Size and address are not in the statement, so a test can change them and the signature still
    // holds.
    UpdatePackage packageOf(const QByteArray& bytes) const
    {
        UpdatePackage package;
        package.url = UpdateOrigin::current().address(u"/downloads/linux/CorvaneMac-0.1.0.zip"_s);
        package.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        package.size = bytes.size();
        package.signature = key.sign(MacUpdateSignature::statement(MacSelfUpdater::DefaultBundleIdentifier, release, package.sha256));
        return package;
    }

    // Waits for the task to end, whether the run succeeded or failed. A start that is refused has
    // no task, so the wait is over at once.
    void run(const UpdatePackage& offered)
    {
        updater->start(offered, release, current);
        ASSERT_TRUE(waitUntil([&] { return !updater->hasTask(); }));
    }

    // Hidden entries are included so that a leftover with a dot name is seen too.
    QStringList optListing() const { return QDir(opt).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    QByteArray installedExecutable() const
    {
        QFile file(installed + u"/bin/CorvaneMac"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(MacSelfUpdaterTest, anUpdateDownloadsVerifiesInstallsAndAsksToRelaunch)
{
    run(package());
    // The 0.5 comes from the fake's own progress report. Installing is the last phase: success
    // shows in the relaunch and the termination request, not in a phase of its own.
    const QList<Phase> expected{Phase::downloading(0), Phase::downloading(0.5), Phase::of(Phase::Kind::verifying),
                                Phase::of(Phase::Kind::installing)};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(installedExecutable(), "#!/bin/sh\necho build 8\n");
    EXPECT_EQ(optListing(), QStringList{u"Corvane"_s}) << "no work folder or backup left";
    EXPECT_EQ(installer->relaunched, QStringList{installed});
    EXPECT_EQ(terminations, 1);
    // The work folder is gone by this point, so its mode has to be noted while the download is
    // running.
    EXPECT_EQ(downloader->workFolderMode, 0700u);
}

TEST_F(MacSelfUpdaterTest, aRunThatFailsLeavesTheInstalledCopyAndNoWorkFolder)
{
    const QByteArray good = appZip(8).bytes();
    QByteArray changed = good;
    // Flipping one bit keeps the length the same, so the size check passes and the digest has to
    // catch it.
    changed[40] = char(changed[40] ^ 1);
    struct Case {
        const char* name;
        QByteArray served;
        // Empty means the package describes the served bytes. Size and digest then agree, and the
        // failure has to come from unpacking or verifying.
        QByteArray packaged;  // the bytes the package describes
        std::optional<MacSelfUpdateError> downloadFailure;
        Kind failure;
    };
    // The archive must hold the one top folder CorvaneMac, spelled exactly so. In the last row
    // everything is signed for build 8 but the manifest inside says 7, which a valid signature
    // does not excuse.
    const Case cases[] = {
        {"oneByteLonger", good + 'x', good, std::nullopt, Kind::sizeMismatch},
        {"oneByteShorter", good.chopped(1), good, std::nullopt, Kind::sizeMismatch},
        {"oneByteChanged", changed, good, std::nullopt, Kind::checksumMismatch},
        {"downloadOffline", good, good, MacSelfUpdateError(Kind::offline), Kind::offline},
        {"downloadRefusedRedirect", good, good, MacSelfUpdateError(Kind::redirectRefused), Kind::redirectRefused},
        {"secondTopEntry", appZip(8).file("README", "x").bytes(), {}, std::nullopt, Kind::unexpectedContents},
        {"nameInOtherCase", appZip(8, "corvanemac").bytes(), {}, std::nullopt, Kind::unexpectedContents},
        {"otherName", appZip(8, "Corvane.app").bytes(), {}, std::nullopt, Kind::unexpectedContents},
        {"linkInside", appZip(8).link("CorvaneMac/lib", "/usr/lib").bytes(), {}, std::nullopt, Kind::unexpectedContents},
        {"notAZip", QByteArray(500, 'z'), {}, std::nullopt, Kind::extractionFailed},
        {"olderBuildInside", appZip(7).bytes(), {}, std::nullopt, Kind::downgrade},
    };
    const QByteArray installedBefore = installedExecutable();
    // All the cases use the same updater, so they also show that a failed run leaves it ready for
    // the next start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phases.clear();
        downloader->bytes = c.served;
        // Assigned on every pass, so that nullopt clears the failure set by an earlier case.
        downloader->failure = c.downloadFailure;
        run(packageOf(c.packaged.isEmpty() ? c.served : c.packaged));
        EXPECT_EQ(updater->phase(), Phase::failed(MacSelfUpdateError(c.failure)));
        EXPECT_EQ(installedExecutable(), installedBefore);
        EXPECT_EQ(optListing(), QStringList{u"Corvane"_s});
        EXPECT_TRUE(installer->relaunched.isEmpty());
    }
}

TEST_F(MacSelfUpdaterTest, aStartThatIsRefusedFetchesNothing)
{
    UpdatePackage upperDigest = package();
    // The signature was made over the lower-case digest and no longer fits, yet the case expects
    // redirectRefused. The form of the package is therefore judged before its signature.
    upperDigest.sha256[3] = u'A';
    UpdatePackage emptySize = package();
    emptySize.size = 0;
    UpdatePackage tooLarge = package();
    tooLarge.size = UpdatePackage::LargestSize + 1;
    UpdatePackage elsewhere = package();
    elsewhere.url = QUrl(u"https://example.com/downloads/linux/CorvaneMac-0.1.0.zip"_s);
    UpdatePackage otherKey = package();
    // A well-formed signature over the right statement, made with a key the updater does not hold.
    otherKey.signature = UpdateSigningKey::generate().sign(
        MacUpdateSignature::statement(MacSelfUpdater::DefaultBundleIdentifier, release, otherKey.sha256));
    // A build tree keeps the executable beside the manifest and not in bin, so it is not an
    // installation that may be replaced.
    const QString buildTree = root.filePath(u"build/CorvaneMac"_s);
    ASSERT_TRUE(writeTestFile(buildTree + u"/CorvaneMac"_s, "#!/bin/sh\n", ExecutablePermissions));
    ASSERT_TRUE(writeTestFile(buildTree + u"/manifest.json"_s, manifestOf(7)));

    struct Case {
        const char* name;
        UpdatePackage package;
        Kind failure;
        bool permitted = true;
        // Empty stands for the installed copy of the fixture.
        QString app = {};
    };
    const Case cases[] = {
        {"notPermitted", package(), Kind::notPermitted, false},
        {"upperCaseDigest", upperDigest, Kind::redirectRefused},
        {"emptySize", emptySize, Kind::redirectRefused},
        {"sizePastTheLimit", tooLarge, Kind::redirectRefused},
        {"addressElsewhere", elsewhere, Kind::redirectRefused},
        {"anotherKeysSignature", otherKey, Kind::signatureInvalid},
        {"buildTree", package(), Kind::notWritable, true, buildTree},
        {"appImageMount", package(), Kind::notWritable, true, root.filePath(u"tmp/.mount_Corvane/usr"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        permitted = c.permitted;
        // The extractor and verifier are null because a refused start must end before either is
        // needed.
        MacSelfUpdater::Parts parts{[&] { return permitted; }, downloader, nullptr, nullptr, installer,
                                    MacSelfUpdater::defaultWorkParent, MacUpdateSignature(key.publicKey())};
        MacSelfUpdater refusing(c.app.isEmpty() ? installed : c.app, MacSelfUpdater::DefaultBundleIdentifier, parts);
        refusing.start(c.package, release, current);
        // Checked without waiting: a refusal is already in place when start returns.
        EXPECT_EQ(refusing.phase(), Phase::failed(MacSelfUpdateError(c.failure)));
        EXPECT_FALSE(refusing.hasTask());
    }
    // Counted over all the cases together, and the listing shows that none of them left a work
    // folder beside the application.
    EXPECT_EQ(downloader->calls, 0);
    EXPECT_EQ(optListing(), QStringList{u"Corvane"_s});

    // A size of exactly the limit passes the start.
    UpdatePackage largest = package();
    // The size is not part of the signed statement, so the package is still valid. The download is
    // held because only the acceptance matters here.
    largest.size = UpdatePackage::LargestSize;
    downloader->hold = true;
    updater->start(largest, release, current);
    EXPECT_EQ(updater->phase(), Phase::downloading(0));
    updater->cancel();
}

TEST_F(MacSelfUpdaterTest, cancelStopsADownloadAtOnceAndTheStaleRunChangesNothing)
{
    downloader->hold = true;
    updater->start(package(), release, current);
    ASSERT_TRUE(waitUntil([&] { return downloader->calls == 1; }));
    // Kept now, because the second run will put its own callback in the fake.
    const MacUpdateDownloading::Progress oldProgress = downloader->keptProgress;
    updater->start(package(), release, current);
    EXPECT_EQ(downloader->calls, 1) << "a start while busy is ignored";

    updater->cancel();
    // Cancelling changes the phase and drops the task before it returns. The abandoned run may
    // still be cleaning up, which is why the folder is waited for below.
    EXPECT_EQ(updater->phase(), Phase::failed(MacSelfUpdateError(Kind::cancelled)));
    EXPECT_FALSE(updater->hasTask());
    ASSERT_TRUE(waitUntil([&] { return optListing() == QStringList{u"Corvane"_s}; })) << "the stale run removes its folder";
    // With no task left, a second cancel must leave the phase as it is.
    updater->cancel();
    EXPECT_EQ(updater->phase(), Phase::failed(MacSelfUpdateError(Kind::cancelled)));

    // Try Again: a new run, which the old run's progress cannot touch.
    updater->start(package(), release, current);
    ASSERT_TRUE(waitUntil([&] { return downloader->calls == 2; }));
    EXPECT_EQ(updater->phase(), Phase::downloading(0.5));
    // 0.9 is more than the 0.5 already shown, so it is ignored for coming from the old run and not
    // for going backwards. The 0.25 comes from the current run and is ignored because it is lower.
    oldProgress(0.9);
    downloader->keptProgress(0.25);
    EXPECT_EQ(updater->phase(), Phase::downloading(0.5)) << "never from an old run, never backwards";
    // Progress past the end is capped, so 1.5 is shown as 1.0.
    downloader->keptProgress(1.5);
    EXPECT_EQ(updater->phase(), Phase::downloading(1.0));
    downloader->release();
    ASSERT_TRUE(waitUntil([&] { return !updater->hasTask(); }));
    EXPECT_EQ(updater->phase(), Phase::of(Phase::Kind::installing));
    // The run is over but its phase is still installing, and cancel must not turn a finished
    // installation into a cancelled one.
    updater->cancel();
    EXPECT_EQ(updater->phase(), Phase::of(Phase::Kind::installing)) << "cancel while installing is ignored";
}

TEST_F(MacSelfUpdaterTest, theWorkFolderIsPrivateWhateverTheUmask)
{
    // A folder made with mode 0777 would come out as 0755, 0700 and 0777 under these masks. Only a
    // request for 0700 gives 0700 under all three.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        // The umask belongs to the whole process, so it is put back right after the call.
        const mode_t saved = ::umask(mask);
        const QString folder = MacSelfUpdater::makeWorkFolder(opt);
        ::umask(saved);
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so none of
        // them may be set.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        // 36 characters is the length of a UUID written without braces; the digits have to be
        // upper case.
        EXPECT_TRUE(QFileInfo(folder).fileName().contains(QRegularExpression(u"^corvane-update-[0-9A-F-]{36}$"_s)));
        QDir(folder).removeRecursively();
    }
    // The parent folder has to exist already. A missing one is reported and not created.
    EXPECT_EQ(failureOf([&] { MacSelfUpdater::makeWorkFolder(root.filePath(u"missing"_s)); }), Kind::installFailed);
    // With the trailing slash ignored, the parent is the folder that holds the application.
    // Otherwise the work folder would end up inside the copy being replaced.
    EXPECT_EQ(MacSelfUpdater::defaultWorkParent(installed + u'/'), opt);
}

TEST_F(MacSelfUpdaterTest, theArchiveIsSizedAndHashedThroughOneDescriptor)
{
    const QByteArray bytes = appZip(8).bytes();
    const QString archive = root.filePath(u"update.zip"_s);
    ASSERT_TRUE(writeTestFile(archive, bytes));
    const QString digest = packageOf(bytes).sha256;
    const QString link = root.filePath(u"link.zip"_s);
    ASSERT_TRUE(QFile::link(archive, link));
    EXPECT_EQ(failureOf([&] { MacSelfUpdater::verifyArchive(archive, bytes.size(), digest); }), std::nullopt);
    // The digest is right and the size is one too large, so the size alone is enough to refuse the
    // archive.
    EXPECT_EQ(failureOf([&] { MacSelfUpdater::verifyArchive(archive, bytes.size() + 1, digest); }), Kind::sizeMismatch);
    EXPECT_EQ(failureOf([&] { MacSelfUpdater::verifyArchive(archive, bytes.size(), QString(64, u'0')); }), Kind::checksumMismatch);
    // The link leads to the very bytes that passed above, so it is refused for being a link. Links
    // and folders are both reported as sizeMismatch and never get as far as the digest.
    EXPECT_EQ(failureOf([&] { MacSelfUpdater::verifyArchive(link, bytes.size(), digest); }), Kind::sizeMismatch);
    EXPECT_EQ(failureOf([&] { MacSelfUpdater::verifyArchive(root.path(), bytes.size(), digest); }), Kind::sizeMismatch);
}

TEST(MacSelfUpdater, aTestProcessMayNeverUpdateItself)
{
    // A test process must not replace its own program. The default parts have to carry the same
    // refusal, since an updater built from them asks their callback.
    EXPECT_FALSE(MacSelfUpdater::defaultIsPermitted());
    EXPECT_FALSE(MacSelfUpdater::Parts::defaults().isPermitted());
}

}  // namespace
