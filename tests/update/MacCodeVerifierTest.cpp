/*
 * Checks how an unpacked application is verified, using real files in a temporary folder. The
 * fixture writes a valid application before each test, and the tests then replace its manifest or
 * damage its tree, so that the error kind tells which check refused it. The manifest and the
 * contents are first tested on their own; the last test runs the full verification and shows which
 * failure is reported when more than one is possible. An expected value of nullopt means that the
 * check passed.
 */
#include "update/MacCodeVerifier.h"

#include "update/MacSelfUpdateError.h"
#include "update/MacSelfUpdater.h"

#include "SelfUpdateTestFiles.h"
#include "UpdateSigningKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;

// The manifests below spell the identifier out instead of using this constant, so a change to the
// default makes the accepted cases fail.
const QString Identifier = MacSelfUpdater::DefaultBundleIdentifier;

// Both arguments go in as raw JSON, so the caller supplies the quotes: "\"120\"" makes a string
// and "120" a number.
QByteArray manifestWith(const QByteArray& identifier, const QByteArray& build)
{
    return R"({"identifier":)" + identifier + R"(,"version":"0.1.0","build":)" + build + "}";
}

// An unpacked application: bin/CorvaneMac, manifest.json and a file in a folder.
class MacCodeVerifierTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString app = root.filePath(u"extracted/CorvaneMac"_s);

    // Also called by hand to rebuild the tree between cases, so it must write everything a valid
    // application needs and rely on nothing from an earlier run.
    void SetUp() override
    {
        ASSERT_TRUE(writeTestFile(app + u"/bin/CorvaneMac"_s, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(writeTestFile(app + u"/share/notes.txt"_s, "notes"));
        setManifest(manifestWith("\"com.cvqk93.corvane.mac\"", "\"8\""));
    }

    // A failed ASSERT leaves this helper but not the test that called it.
    void setManifest(const QByteArray& manifest) { ASSERT_TRUE(writeTestFile(app + u"/manifest.json"_s, manifest)); }
};

TEST_F(MacCodeVerifierTest, theManifestNamesThisApplicationInTheFeedsBuildAboveTheInstalledOne)
{
    const QByteArray ours = "\"com.cvqk93.corvane.mac\"";
    struct Case {
        const char* name;
        QByteArray manifest;
        qint64 feedBuild;
        qint64 installedBuild;
        std::optional<Kind> failure;
    };
    // The build has to be a string of plain digits that equals the feed's build and is above the
    // installed one. So 121 is refused when the feed says 120, although it is newer than the
    // installed 119, and 119 is refused over 120 although it agrees with the feed. "+120" and "
    // 120" would read as 120 in a lenient number parser, so their refusal shows that the form of
    // the text counts. 9223372036854775808 is one past the largest qint64. A wrong or unreadable
    // identity gives bundleMismatch; a bad build under the right identity gives downgrade.
    const Case cases[] = {
        {"newerBuild", manifestWith(ours, "\"120\""), 120, 119, std::nullopt},
        {"nothingInstalled", manifestWith(ours, "\"1\""), 1, 0, std::nullopt},
        {"sameAsInstalled", manifestWith(ours, "\"120\""), 120, 120, Kind::downgrade},
        {"olderThanInstalled", manifestWith(ours, "\"119\""), 119, 120, Kind::downgrade},
        {"feedBuildDiffers", manifestWith(ours, "\"121\""), 120, 119, Kind::downgrade},
        {"leadingPlus", manifestWith(ours, "\"+120\""), 120, 119, Kind::downgrade},
        {"dotted", manifestWith(ours, "\"1.2\""), 120, 119, Kind::downgrade},
        {"leadingSpace", manifestWith(ours, "\" 120\""), 120, 119, Kind::downgrade},
        {"emptyBuild", manifestWith(ours, "\"\""), 120, 119, Kind::downgrade},
        {"pastInt64", manifestWith(ours, "\"9223372036854775808\""), 120, 119, Kind::downgrade},
        {"buildAsNumber", manifestWith(ours, "120"), 120, 119, Kind::downgrade},
        {"noBuild", R"({"identifier":"com.cvqk93.corvane.mac","version":"0.1.0"})", 120, 119, Kind::downgrade},
        {"identifierCaseDiffers", manifestWith("\"com.cvqk93.corvane.Mac\"", "\"120\""), 120, 119, Kind::bundleMismatch},
        {"otherIdentifier", manifestWith("\"com.example.other\"", "\"120\""), 120, 119, Kind::bundleMismatch},
        {"noIdentifier", R"({"version":"0.1.0","build":"120"})", 120, 119, Kind::bundleMismatch},
        {"notJson", "identifier com.cvqk93.corvane.mac", 120, 119, Kind::bundleMismatch},
        {"empty", "", 120, 119, Kind::bundleMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setManifest(c.manifest);
        EXPECT_EQ(failureOf([&] { MacCodeVerifier::checkManifest(app, Identifier, c.feedBuild, c.installedBuild); }), c.failure);
    }
}

TEST_F(MacCodeVerifierTest, aManifestBehindALinkIsNotRead)
{
    // The manifest is moved, not changed, and its build 8 would pass against an installed 7, so
    // the link is the one reason left to refuse it.
    ASSERT_TRUE(QFile::rename(app + u"/manifest.json"_s, root.filePath(u"manifest.json"_s)));
    ASSERT_TRUE(QFile::link(root.filePath(u"manifest.json"_s), app + u"/manifest.json"_s));
    EXPECT_EQ(failureOf([&] { MacCodeVerifier::checkManifest(app, Identifier, 8, 7); }), Kind::bundleMismatch);
}

TEST_F(MacCodeVerifierTest, theContentsAreAnExecutableAndNothingButFilesAndFolders)
{
    const QString executable = app + u"/bin/CorvaneMac"_s;
    struct Case {
        const char* name;
        // Returns whether the damage was done, so a step that failed stops the test and the check
        // does not run on an intact tree.
        std::function<bool()> spoil;
        std::optional<Kind> failure;
    };
    // Links are refused wherever they lead: bin/real is a proper executable inside the
    // application, and the link in share points out of it. The FIFO shows that other special files
    // are refused as well.
    const Case cases[] = {
        {"asUnpacked", [] { return true; }, std::nullopt},
        {"executableMissing", [&] { return QFile::remove(executable); }, Kind::unexpectedContents},
        {"executableIsAFolder", [&] { return QFile::remove(executable) && QDir().mkpath(executable); }, Kind::unexpectedContents},
        {"executable0644",
         [&] { return QFile(executable).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther); },
         Kind::unexpectedContents},
        {"executableIsALink",
         [&] { return QFile::rename(executable, app + u"/bin/real"_s) && QFile::link(app + u"/bin/real"_s, executable); },
         Kind::unexpectedContents},
        {"linkDeepInside", [&] { return QFile::link(u"/etc/passwd"_s, app + u"/share/passwd"_s); }, Kind::unexpectedContents},
        {"fifoInside", [&] { return ::mkfifo(QFile::encodeName(app + u"/share/pipe"_s).constData(), 0600) == 0; },
         Kind::unexpectedContents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the files again would not be enough: bin/real, the links and the FIFO from
        // earlier cases would remain, and a folder could still stand where the executable belongs.
        QDir(app).removeRecursively();
        SetUp();
        ASSERT_TRUE(c.spoil());
        EXPECT_EQ(failureOf([&] { MacCodeVerifier::checkContents(app); }), c.failure);
    }
}

TEST_F(MacCodeVerifierTest, verifyChecksTheSignatureFirstThenTheManifestThenTheContents)
{
    const UpdateSigningKey key = UpdateSigningKey::generate();
    // Build 8 agrees with the manifest that SetUp writes.
    const ReleaseVersion release{0, 1, 0, 8};
    // No archive takes part here. The digest is a made-up value that matters only as part of the
    // signed statement.
    UpdatePackage package;
    package.sha256 = QString(64, u'c');
    package.size = 1000;
    package.signature = key.sign(MacUpdateSignature::statement(Identifier, release, package.sha256));
    // The same statement signed with a different key, so the signature is well formed but does not
    // belong to the trusted key.
    UpdatePackage unsigned_ = package;
    unsigned_.signature = UpdateSigningKey::generate().sign(MacUpdateSignature::statement(Identifier, release, package.sha256));
    auto verify = [&](const MacUpdateSignature& signature, const UpdatePackage& offered, qint64 installed) {
        MacCodeVerifier verifier(signature);
        return failureOfTask([&] { return verifier.verify(app, Identifier, release, offered, installed); });
    };
    const MacUpdateSignature trusted(key.publicKey());
    EXPECT_EQ(verify(trusted, package, 7), std::nullopt);
    EXPECT_EQ(verify(MacUpdateSignature(QByteArray()), package, 7), Kind::notPermitted);
    // The installed build now equals the offered one, so a good signature alone does not let the
    // package through.
    EXPECT_EQ(verify(trusted, package, 8), Kind::downgrade);
    // With a foreign manifest in place, the wrongly signed package still fails on its signature,
    // while the properly signed one gets as far as the manifest. That pins down the order of the
    // two checks.
    setManifest(manifestWith("\"com.example.other\"", "\"1\""));
    EXPECT_EQ(verify(trusted, unsigned_, 7), Kind::signatureInvalid);
    EXPECT_EQ(verify(trusted, package, 7), Kind::bundleMismatch);
    // The manifest is made valid again so that verification reaches the contents, where the
    // missing executable is now the one thing wrong.
    setManifest(manifestWith("\"com.cvqk93.corvane.mac\"", "\"8\""));
    ASSERT_TRUE(QFile::remove(app + u"/bin/CorvaneMac"_s));
    EXPECT_EQ(verify(trusted, package, 7), Kind::unexpectedContents);
}

}  // namespace
