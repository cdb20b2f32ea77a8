#pragma once

#include <QString>

#include <mutex>
#include <optional>

// The key of one delivery attempt, sent as its Idempotency-Key: 16 random bytes from the system's
// secure source as 32 lowercase hex digits. One key object serves the request and every receipt
// step of that attempt, so it is shared (std::shared_ptr) by the tasks that handle it; its two
// flags only ever turn on, each under the key's lock. A key is never reused for another attempt.
class MacDeliveryKey final {
public:
    MacDeliveryKey();
    MacDeliveryKey(const MacDeliveryKey&) = delete;
    MacDeliveryKey& operator=(const MacDeliveryKey&) = delete;

    const QString& value() const { return m_value; }
    // SHA-256 of the value's UTF-8 bytes as 64 lowercase hex digits.
    const QString& keySha256Hex() const { return m_digest; }
    // Whether a receipt's keySha256 names this key: present and equal byte for byte.
    bool isNamedBy(const std::optional<QString>& keySha256) const;

    // The upload that carries this key is about to leave; from then on the hub may hold it.
    void markUploadStarted();
    bool uploadStarted() const;

    // Claims the one receipt lookup this key allows: true for the first caller only.
    bool claimLookup();
    bool lookedUp() const;

private:
    mutable std::mutex m_lock;
    bool m_lookedUp = false;
    bool m_uploadStarted = false;
    const QString m_value;
    const QString m_digest;
};
