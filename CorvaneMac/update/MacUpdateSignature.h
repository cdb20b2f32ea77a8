#pragma once

#include <QByteArray>
#include <QString>

struct ReleaseVersion;
struct UpdatePackage;

// The maker's Ed25519 signature of one release: it covers a statement naming the application's
// identifier, the release's version and build and the archive's SHA-256, so a signed archive can
// neither be swapped for another nor pass as another (older or newer) release.
class MacUpdateSignature final {
public:
    static constexpr qsizetype PublicKeySize = 32;
    static constexpr qsizetype SignatureSize = 64;

    // A raw Ed25519 public key; any other length means there is no key.
    explicit MacUpdateSignature(QByteArray publicKey);
    // The key this build trusts (CORVANE_UPDATE_PUBLIC_KEY); none when the build was given none.
    static MacUpdateSignature builtIn();

    bool hasKey() const { return !m_publicKey.isEmpty(); }

    // The exact bytes that are signed, UTF-8:
    // "Corvane update signature v1\nidentifier <id>\nversion <1.2.3>\nbuild <n>\nsha256 <hex>\n".
    static QByteArray statement(const QString& identifier, const ReleaseVersion& release, const QString& sha256);

    // Throws MacSelfUpdateError: notPermitted without a key, signatureInvalid unless the package's
    // signature is this key's over the statement of the identifier, the release and the package's digest.
    void verify(const QString& identifier, const ReleaseVersion& release, const UpdatePackage& package) const;

private:
    QByteArray m_publicKey;
};
