/*
 * Checks that a release signature passes only for the exact identifier, version, build and digest
 * it was made for. The tests build the statement text, sign it with a freshly generated key, put
 * the signature into a package and ask a verifier holding the public key; failureOf() turns a
 * thrown error into its kind so that outcomes can be compared. A last test, built only when a test
 * key is configured, ties together the key compiled into the program, the key file and the output
 * of the signing tool.
 */
#include "update/MacUpdateSignature.h"

#include "update/MacSelfUpdateError.h"
#include "update/MacSelfUpdater.h"
#include "update/ReleaseVersion.h"
#include "update/UpdateFeed.h"

#include "UpdateSigningKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString Identifier = MacSelfUpdater::DefaultBundleIdentifier;
const ReleaseVersion Release{0, 1, 0, 5};
// 16 characters repeated four times give the 64 hex digits of a SHA-256 digest.
const QString Digest = u"0123456789abcdef"_s.repeated(4);

std::optional<MacSelfUpdateError::Kind> failureOf(const MacUpdateSignature& signature, const QString& identifier,
                                                  const ReleaseVersion& release, const UpdatePackage& package)
{
    try {
        signature.verify(identifier, release, package);
        return std::nullopt;
    } catch (const MacSelfUpdateError& error) {
        return error.kind();
    }
}

// The size is arbitrary, as the signed statement has no line for it.
UpdatePackage packageSignedWith(const QByteArray& signature, const QString& digest = Digest)
{
    UpdatePackage package;
    package.sha256 = digest;
    package.size = 1000;
    package.signature = signature;
    return package;
}

// The signature covers these bytes exactly, including line order and the final newline. Any change
// to the text makes signatures over the earlier text fail.
TEST(MacUpdateSignature, theStatementNamesIdentifierVersionBuildAndDigest)
{
    EXPECT_EQ(MacUpdateSignature::statement(Identifier, ReleaseVersion{1, 20, 3, 4567}, Digest),
              "Corvane update signature v1\nidentifier com.cvqk93.corvane.mac\nversion 1.20.3\nbuild 4567\nsha256 "
                  + Digest.toLatin1() + "\n");
}

TEST(MacUpdateSignature, passesOnlyTheKeysSignatureOverTheExactStatement)
{
    const UpdateSigningKey key = UpdateSigningKey::generate();
    const UpdateSigningKey otherKey = UpdateSigningKey::generate();
    const MacUpdateSignature trusted(key.publicKey());
    const QByteArray statement = MacUpdateSignature::statement(Identifier, Release, Digest);
    const QByteArray genuine = key.sign(statement);
    // Signs an altered statement with the right key, so that only the text is wrong. The
    // contains() check catches a pattern that no longer occurs, which would otherwise yield the
    // genuine signature. Patterns end in a newline to hit one place: "cdef" occurs four times in
    // the digest, "cdef\n" only at its end.
    auto lineChanged = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray altered = statement;
        EXPECT_TRUE(altered.contains(from));
        return key.sign(altered.replace(from, to));
    };
    // One bit changes and the length stays the same, so this case cannot be refused by a length
    // check.
    QByteArray flipped = genuine;
    flipped[10] = char(flipped[10] ^ 1);

    using Kind = MacSelfUpdateError::Kind;
    struct Case {
        const char* name;
        QByteArray signature;
        std::optional<Kind> failure;
        // Null stands for the verifier with the full key. The defaults from here on let a case
        // name only what it changes.
        const MacUpdateSignature* verifier = nullptr;
        ReleaseVersion release = Release;
        QString identifier = Identifier;
        QString digest = Digest;
    };
    const MacUpdateSignature noKey{QByteArray()};
    const MacUpdateSignature shortKey{key.publicKey().left(31)};
    // The cases come in groups: a wrong text signed by the right key, a genuine signature asked
    // about other values, damaged or foreign signatures, and verifiers without a usable key. The
    // last group ends in notPermitted, not signatureInvalid, which keeps a build that cannot
    // verify apart from a bad signature.
    const Case cases[] = {
        {"genuine", genuine, std::nullopt},
        {"headerLineChanged", lineChanged("signature v1\n", "signature v2\n"), Kind::signatureInvalid},
        {"identifierLineChanged", lineChanged("corvane.mac\n", "corvane.maC\n"), Kind::signatureInvalid},
        {"versionLineChanged", lineChanged("version 0.1.0\n", "version 0.1.1\n"), Kind::signatureInvalid},
        {"buildLineChanged", lineChanged("build 5\n", "build 6\n"), Kind::signatureInvalid},
        {"digestLineChanged", lineChanged("cdef\n", "cdee\n"), Kind::signatureInvalid},
        {"finalNewlineDropped", key.sign(statement.chopped(1)), Kind::signatureInvalid},
        {"otherIdentifierAsked", genuine, Kind::signatureInvalid, nullptr, Release, u"com.cvqk93.corvane.MAC"_s},
        {"otherDigestAsked", genuine, Kind::signatureInvalid, nullptr, Release, Identifier, QString(64, u'a')},
        {"anotherKeysSignature", otherKey.sign(statement), Kind::signatureInvalid},
        {"bitFlipped", flipped, Kind::signatureInvalid},
        {"signature63Bytes", genuine.left(63), Kind::signatureInvalid},
        {"signature65Bytes", genuine + '\0', Kind::signatureInvalid},
        {"noSignature", QByteArray(), Kind::signatureInvalid},
        {"noKeyBuiltIn", genuine, Kind::notPermitted, &noKey},
        {"keyOf31Bytes", genuine, Kind::notPermitted, &shortKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacUpdateSignature& verifier = c.verifier ? *c.verifier : trusted;
        EXPECT_EQ(failureOf(verifier, c.identifier, c.release, packageSignedWith(c.signature, c.digest)), c.failure);
    }
    EXPECT_TRUE(trusted.hasKey());
    EXPECT_FALSE(noKey.hasKey());
    // A key of 31 bytes counts as no key at all.
    EXPECT_FALSE(shortKey.hasKey());
}

TEST(MacUpdateSignature, anOlderReleasesSignatureCannotPassAsANewerOne)
{
    const UpdateSigningKey key = UpdateSigningKey::generate();
    const MacUpdateSignature trusted(key.publicKey());
    const ReleaseVersion older{0, 1, 0, 4};
    const ReleaseVersion newer{0, 1, 0, 6};
    // The same archive, validly signed as build N−1, offered by the feed as N+1.
    const UpdatePackage package = packageSignedWith(key.sign(MacUpdateSignature::statement(Identifier, older, Digest)));
    // The signature itself is valid, so the refusals below come from the release asked for, not
    // from a broken signature.
    EXPECT_EQ(failureOf(trusted, Identifier, older, package), std::nullopt);
    EXPECT_EQ(failureOf(trusted, Identifier, newer, package), MacSelfUpdateError::Kind::signatureInvalid);
    // The build is the signed one, 4, and only the version differs: the version line binds on its
    // own.
    EXPECT_EQ(failureOf(trusted, Identifier, ReleaseVersion{0, 2, 0, 4}, package), MacSelfUpdateError::Kind::signatureInvalid);
}

#ifdef CORVANE_UPDATE_TEST_KEY
// A test build trusts the key pair it made in its build tree, and the signing tool's output for an
// archive passes with it.
TEST(MacUpdateSignature, theBuildTrustsItsOwnKeyAndTheToolSignsForIt)
{
    QFile keyFile(QStringLiteral(CORVANE_UPDATE_TEST_KEY));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // The private key from the build tree is loaded so that the test can compute the signature the
    // tool should print.
    const std::optional<UpdateSigningKey> key = UpdateSigningKey::fromPem(keyFile.readAll());
    ASSERT_TRUE(key);
    const MacUpdateSignature builtIn = MacUpdateSignature::builtIn();
    ASSERT_TRUE(builtIn.hasKey());

    QTemporaryDir folder;
    const QString archivePath = folder.filePath(u"CorvaneMac-0.1.0.zip"_s);
    QFile archive(archivePath);
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    // The 300,003 bytes end differently from how they begin, so a tool that hashed only the first
    // part would sign another digest.
    archive.write(QByteArray(300'000, 'z') + "end");
    // Closing flushes the bytes to disk, where both the digest below and the tool read them.
    archive.close();
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(archive.readAll(), QCryptographicHash::Sha256).toHex());

    QProcess tool;
    tool.start(QStringLiteral(CORVANE_UPDATE_SIGN_TOOL), {u"--key"_s, keyFile.fileName(), u"--version"_s, u"0.1.0"_s,
                                                         u"--build"_s, u"7"_s, archivePath});
    ASSERT_TRUE(tool.waitForFinished(30'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // Aborting on decoding errors gives an empty result for stray output, where lenient decoding
    // would skip the odd characters. trimmed() first removes the line end, which would count as an
    // error.
    const QByteArray printed = QByteArray::fromBase64(tool.readAllStandardOutput().trimmed(), QByteArray::AbortOnBase64DecodingErrors);

    // Must match the version and build arguments given to the tool above.
    const ReleaseVersion release{0, 1, 0, 7};
    // Comparing bytes works only because signing the same statement with the same key gives the
    // same signature each time.
    EXPECT_EQ(printed, key->sign(MacUpdateSignature::statement(Identifier, release, digest)));
    EXPECT_EQ(failureOf(builtIn, Identifier, release, packageSignedWith(printed, digest)), std::nullopt);
    EXPECT_EQ(failureOf(builtIn, Identifier, ReleaseVersion{0, 1, 0, 8}, packageSignedWith(printed, digest)),
              MacSelfUpdateError::Kind::signatureInvalid);

    tool.start(QStringLiteral(CORVANE_UPDATE_SIGN_TOOL), {u"--key"_s, keyFile.fileName(), u"--public-key"_s});
    ASSERT_TRUE(tool.waitForFinished(30'000));
    // The tool prints the public key in base64, while publicKey() returns the raw bytes.
    EXPECT_EQ(QByteArray::fromBase64(tool.readAllStandardOutput().trimmed()), key->publicKey());
}
#endif

}  // namespace
