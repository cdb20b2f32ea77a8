/*
 * Checks how release versions compare and print, and how one is read from a bundle's manifest. The
 * bundle tests write manifest.json into a temporary folder and read it back through
 * ReleaseVersion::fromBundle(), which gives no version for a manifest it does not accept.
 */
#include "update/ReleaseVersion.h"

#include "update/MacBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ReleaseVersion, ordersByVersionThenBuildAndWritesItsTexts)
{
    const ReleaseVersion v{1, 4, 2, 57};
    EXPECT_LT(v, (ReleaseVersion{1, 4, 2, 58}));
    // Parts compare as numbers: as text, "10" would sort before "9". The higher build on the left
    // does not matter, since builds decide only between equal versions.
    EXPECT_LT((ReleaseVersion{1, 9, 9, 999}), (ReleaseVersion{1, 10, 0, 1}));
    EXPECT_LT((ReleaseVersion{1, 4, 2, 999}), (ReleaseVersion{1, 4, 3, 1}));
    EXPECT_EQ(v, (ReleaseVersion{1, 4, 2, 57}));
    EXPECT_EQ(v.versionText(), u"1.4.2"_s);
    EXPECT_EQ(v.description(), u"1.4.2 (57)"_s);
    EXPECT_EQ(v.laterKey(), u"1.4.2+57"_s);
}

TEST(ReleaseVersion, containsNonDigitLooksAtEveryCharacter)
{
    EXPECT_FALSE(containsNonDigit(u""_s));
    EXPECT_FALSE(containsNonDigit(u"0123456789"_s));
    EXPECT_TRUE(containsNonDigit(u"+1"_s));
    EXPECT_TRUE(containsNonDigit(u"1 "_s));
    // U+0661 is the Arabic-Indic digit one. Unicode calls it a digit, but only ASCII 0 to 9 count
    // here.
    EXPECT_TRUE(containsNonDigit(u"\u0661"_s));
}

class ReleaseVersionBundleTest : public ::testing::Test {
protected:
    QTemporaryDir root;

    // Opening for writing truncates, so a short manifest leaves nothing of a longer one before it.
    // A failed assertion ends only this helper, not the calling test.
    void writeManifest(const QByteArray& bytes)
    {
        QFile file(root.filePath(u"manifest.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::optional<ReleaseVersion> version() const { return ReleaseVersion::fromBundle(MacBundle(root.path())); }
};

TEST_F(ReleaseVersionBundleTest, theManifestNamesVersionAndBuild)
{
    struct Case {
        const char* name;
        QByteArray manifest;
        std::optional<ReleaseVersion> version;
    };
    // Missing version parts become zero, so "2" reads as 2.0.0. The build must be a JSON string of
    // plain digits: a number, a sign or a dot gives no version, and so does 1000000001 or a value
    // beyond 64-bit signed range.
    const Case cases[] = {
        {"whole", R"({"identifier":"com.cvqk93.corvane.mac","version":"0.1.0","build":"120"})", ReleaseVersion{0, 1, 0, 120}},
        {"shortVersion", R"({"version":"2","build":"7"})", ReleaseVersion{2, 0, 0, 7}},
        {"buildWithPlus", R"({"version":"0.1.0","build":"+120"})", std::nullopt},
        {"buildWithDot", R"({"version":"0.1.0","build":"1.2"})", std::nullopt},
        {"buildTwoToTheSixtyThree", R"({"version":"0.1.0","build":"9223372036854775808"})", std::nullopt},
        {"buildTooHigh", R"({"version":"0.1.0","build":"1000000001"})", std::nullopt},
        {"buildEmpty", R"({"version":"0.1.0","build":""})", std::nullopt},
        {"buildAsNumber", R"({"version":"0.1.0","build":120})", std::nullopt},
        {"noVersion", R"({"build":"120"})", std::nullopt},
        {"badVersion", R"({"version":"0.1.0-dev","build":"120"})", std::nullopt},
        {"notAnObject", R"(["0.1.0","120"])", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeManifest(c.manifest);
        EXPECT_EQ(version(), c.version);
    }
}

TEST_F(ReleaseVersionBundleTest, onlyARegularManifestOfAtMost64KiBIsRead)
{
    const QByteArray manifest = R"({"version":"0.1.0","build":"3"})";
    QByteArray padded = manifest;
    // Spaces after the opening brace change the size but not the JSON. The manifest has 31 bytes,
    // so 65,505 spaces bring it to exactly 65,536.
    padded.insert(1, QByteArray(64 * 1024 - manifest.size(), ' '));
    writeManifest(padded);
    EXPECT_EQ(version(), (ReleaseVersion{0, 1, 0, 3})) << "exactly 64 KiB";
    writeManifest(padded.insert(1, ' '));
    EXPECT_EQ(version(), std::nullopt) << "64 KiB + 1";

    QTemporaryDir elsewhere;
    QFile real(elsewhere.filePath(u"manifest.json"_s));
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write(manifest);
    real.close();
    QFile::remove(root.filePath(u"manifest.json"_s));
    // The link leads to a valid manifest, so the refusal is due to the link and not to the
    // content.
    ASSERT_TRUE(QFile::link(real.fileName(), root.filePath(u"manifest.json"_s)));
    EXPECT_EQ(version(), std::nullopt) << "a symbolic link";

    QFile::remove(root.filePath(u"manifest.json"_s));
    // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(mkfifo(QFile::encodeName(root.filePath(u"manifest.json"_s)).constData(), 0600), 0);
    EXPECT_EQ(version(), std::nullopt) << "a FIFO, read without blocking";

    QFile::remove(root.filePath(u"manifest.json"_s));
    EXPECT_EQ(version(), std::nullopt) << "no manifest";
}

TEST_F(ReleaseVersionBundleTest, anInstalledCopyKeepsItsManifestAboveItsBinFolder)
{
    writeManifest(R"({"version":"0.1.0","build":"3"})");
    ASSERT_TRUE(QDir(root.path()).mkdir(u"bin"_s));
    // For an executable in bin, the manifest is looked for one folder up; otherwise, as below,
    // beside the executable.
    EXPECT_EQ(ReleaseVersion::fromBundle(MacBundle::ofExecutableIn(root.filePath(u"bin"_s))), (ReleaseVersion{0, 1, 0, 3}));
    EXPECT_EQ(ReleaseVersion::fromBundle(MacBundle::ofExecutableIn(root.path())), (ReleaseVersion{0, 1, 0, 3}))
        << "a build tree";
    // The manifest written above has no identifier entry, so there is no text to return.
    EXPECT_EQ(MacBundle(root.path()).infoText(MacBundle::IdentifierKey), std::nullopt);
}

}  // namespace
