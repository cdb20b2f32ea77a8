/*
 * Checks that a release was signed with the key held here. verify() rebuilds the signed statement
 * from the identifier, the release and the package's digest, then tests the package's signature
 * over those bytes. The archive itself is not read, so the check can run before the download; the
 * digest must be compared with the file separately.
 */
#include "update/MacUpdateSignature.h"

#include "update/MacSelfUpdateError.h"
#include "update/ReleaseVersion.h"
#include "update/UpdateFeed.h"

#include <openssl/evp.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool isValidEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature)
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL refuses a separate
    // one.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature; 0 and negative results both count as failure.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

}  // namespace

MacUpdateSignature::MacUpdateSignature(QByteArray publicKey)
    : m_publicKey(publicKey.size() == PublicKeySize ? std::move(publicKey) : QByteArray())
{
}

MacUpdateSignature MacUpdateSignature::builtIn()
{
    return MacUpdateSignature(QByteArray::fromBase64(QByteArrayLiteral(CORVANE_UPDATE_PUBLIC_KEY)));
}

QByteArray MacUpdateSignature::statement(const QString& identifier, const ReleaseVersion& release, const QString& sha256)
{
    // Signer and application must produce identical bytes, so a changed space, line break or field
    // order invalidates existing signatures.
    return (u"Corvane update signature v1\nidentifier "_s + identifier + u"\nversion "_s + release.versionText()
            + u"\nbuild "_s + QString::number(release.build) + u"\nsha256 "_s + sha256 + u"\n"_s)
        .toUtf8();
}

void MacUpdateSignature::verify(const QString& identifier, const ReleaseVersion& release, const UpdatePackage& package) const
{
    if (!hasKey())
        throw MacSelfUpdateError(MacSelfUpdateError::Kind::notPermitted);
    // The length is tested first, so a missing or cut signature never reaches OpenSSL.
    if (package.signature.size() != SignatureSize
        || !isValidEd25519(m_publicKey, statement(identifier, release, package.sha256), package.signature))
        throw MacSelfUpdateError(MacSelfUpdateError::Kind::signatureInvalid);
}
