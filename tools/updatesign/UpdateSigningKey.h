#pragma once

#include <QByteArray>

#include <openssl/types.h>

#include <memory>
#include <optional>

// An Ed25519 private key that signs update statements: the maker's, read from its PEM file, or a
// fresh one for tests.
class UpdateSigningKey final {
public:
    static UpdateSigningKey generate();
    // A PKCS #8 PEM private key; none when it is not an Ed25519 key.
    static std::optional<UpdateSigningKey> fromPem(const QByteArray& pem);

    // The raw 32-byte public half, as CORVANE_UPDATE_PUBLIC_KEY holds it in base64.
    QByteArray publicKey() const;
    // The 64-byte signature of the message.
    QByteArray sign(const QByteArray& message) const;

private:
    explicit UpdateSigningKey(EVP_PKEY* key);

    std::shared_ptr<EVP_PKEY> m_key;
};
