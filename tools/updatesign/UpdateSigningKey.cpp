/*
 * Wraps an OpenSSL Ed25519 key that is either generated or read from PEM, and gives out its public
 * half and signatures. Both ways in end in the private constructor, which takes ownership.
 * Unsuitable PEM yields no value, while a failing OpenSSL call throws.
 */
#include "UpdateSigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

// Copies share one key, freed with the last of them. A null key is caught here, which is how a
// failed generate() surfaces.
UpdateSigningKey::UpdateSigningKey(EVP_PKEY* key) : m_key(key, EVP_PKEY_free)
{
    if (!key)
        throw std::runtime_error("no Ed25519 key");
}

UpdateSigningKey UpdateSigningKey::generate()
{
    return UpdateSigningKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
}

std::optional<UpdateSigningKey> UpdateSigningKey::fromPem(const QByteArray& pem)
{
    // The BIO reads the bytes in place, so pem has to outlive it.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key)
        return std::nullopt;
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        // Nothing owns the key yet, so it is freed by hand.
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return UpdateSigningKey(key);
}

QByteArray UpdateSigningKey::publicKey() const
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        throw std::runtime_error("unreadable public key");
    raw.truncate(qsizetype(length));
    return raw;
}

QByteArray UpdateSigningKey::sign(const QByteArray& message) const
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // Ed25519 does its own hashing, so no digest is named and the message goes in whole, in one
    // call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                          reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
            != 1)
        throw std::runtime_error("signing failed");
    signature.truncate(qsizetype(length));
    return signature;
}
