// Prints the signature of an update archive, for the release feed's "signature":
//   update-sign --key KEY.pem --version 0.1.0 --build 2 CorvaneMac-0.1.0.zip
// or the key's public half, for CORVANE_UPDATE_PUBLIC_KEY:
//   update-sign --key KEY.pem --public-key
// A key is made with: openssl genpkey -algorithm ED25519 -out KEY.pem
#include "UpdateSigningKey.h"

#include "update/MacSelfUpdater.h"
#include "update/MacUpdateSignature.h"
#include "update/ReleaseVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Messages go to stderr, so stdout carries nothing but the key or signature a script may capture.
// The 1 returned is what main() hands on as exit status.
int fail(const QString& message)
{
    QTextStream(stderr) << "update-sign: " << message << Qt::endl;
    return 1;
}

// The device is hashed piece by piece, so a large archive need not fit in memory. A file that
// cannot be opened or read to its end gives no value; otherwise the digest is 64 lower-case hex
// digits.
std::optional<QString> sha256Of(const QString& path)
{
    QFile archive(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!archive.open(QIODevice::ReadOnly) || !hash.addData(&archive))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Signs a Corvane update archive for the release feed."_s);
    parser.addHelpOption();
    const QCommandLineOption keyOption(u"key"_s, u"The Ed25519 private key (PEM)."_s, u"file"_s);
    const QCommandLineOption publicOption(u"public-key"_s, u"Print the key's public half (base64) and stop."_s);
    const QCommandLineOption identifierOption(u"identifier"_s, u"The application's identifier."_s, u"id"_s,
                                              MacSelfUpdater::DefaultBundleIdentifier);
    const QCommandLineOption versionOption(u"version"_s, u"The release's version, as 1.2.3."_s, u"text"_s);
    const QCommandLineOption buildOption(u"build"_s, u"The release's build number."_s, u"number"_s);
    parser.addOptions({keyOption, publicOption, identifierOption, versionOption, buildOption});
    parser.addPositionalArgument(u"archive"_s, u"The update archive (zip)."_s);
    // process() ends the program itself for --help and for unknown options.
    parser.process(application);

    QFile keyFile(parser.value(keyOption));
    if (!parser.isSet(keyOption) || !keyFile.open(QIODevice::ReadOnly))
        return fail(u"--key must name a readable private key file"_s);
    const std::optional<UpdateSigningKey> key = UpdateSigningKey::fromPem(keyFile.readAll());
    if (!key)
        return fail(u"the key is not an Ed25519 private key in PEM form"_s);
    QTextStream out(stdout);
    // This comes before the release and archive are checked, so --public-key needs only --key. The
    // 32 raw bytes print as 44 base64 characters.
    if (parser.isSet(publicOption)) {
        out << QString::fromLatin1(key->publicKey().toBase64()) << Qt::endl;
        return 0;
    }

    // toLongLong() sets the flag only when the whole text is a number: "57" gives 57, while "57x"
    // or a missing --build passes 0 on to parse().
    bool whole = false;
    const qint64 build = parser.value(buildOption).toLongLong(&whole);
    const std::optional<ReleaseVersion> release = ReleaseVersion::parse(parser.value(versionOption), whole ? build : 0);
    if (!release)
        return fail(u"--version and --build must name a release, as --version 1.2.3 --build 57"_s);
    if (parser.positionalArguments().size() != 1)
        return fail(u"name one archive"_s);
    const std::optional<QString> sha256 = sha256Of(parser.positionalArguments().constFirst());
    if (!sha256)
        return fail(u"the archive cannot be read"_s);
    // The key signs this statement, made from identifier, release and digest, and not the
    // archive's bytes. Whoever checks the signature has to build the same statement, so
    // --identifier, --version and --build must match the release. Without --identifier the default
    // bundle identifier is used.
    const QByteArray statement = MacUpdateSignature::statement(parser.value(identifierOption), *release, *sha256);
    // The 64 signature bytes print as 88 base64 characters.
    out << QString::fromLatin1(key->sign(statement).toBase64()) << Qt::endl;
    return 0;
}
