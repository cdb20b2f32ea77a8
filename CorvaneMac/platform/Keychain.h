#pragma once

#include "platform/LocalizedError.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// One secret of the user's keychain, named by a service and an account.
struct KeychainItem {
    QString service;
    QString account;

    bool operator==(const KeychainItem&) const = default;
};

// A keychain step that failed. Statuses follow the numbering of the keychain the application's
// texts were first written for, so "Keychain save failed -25299" names a duplicate item here too.
class KeychainError final : public LocalizedError {
public:
    static constexpr int duplicateItem = -25299;
    static constexpr int notAvailable = -25291;  // no keychain service answers
    static constexpr int authorizationFailed = -25293;
    static constexpr int userCanceled = -128;  // the user dismissed the unlock prompt
    static constexpr int internalComponent = -2070;  // any other failure

    explicit KeychainError(int status) : m_status(status) {}

    int status() const { return m_status; }

    // "Keychain save failed " and the status, whichever step failed.
    QString localizedDescription() const override;
    const char* what() const noexcept override;

    friend bool operator==(const KeychainError& a, const KeychainError& b) { return a.m_status == b.m_status; }

private:
    int m_status;
};

// The user's keychain: secrets kept encrypted for this user and unlocked with the session. Every
// operation is asynchronous (it never blocks the thread) and throws KeychainError when the keychain
// cannot be reached or refuses. Whoever holds the keychain keeps it alive until its operations end.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The item's secret; none when there is no such item.
    virtual QCoro::Task<std::optional<QByteArray>> read(KeychainItem item) = 0;
    // Whether the item exists; callers use it where the secret itself is none of their business.
    virtual QCoro::Task<bool> contains(KeychainItem item) = 0;
    // Creates the item or replaces its secret.
    virtual QCoro::Task<> write(KeychainItem item, QByteArray secret) = 0;
    // Deletes the item; one that does not exist counts as deleted.
    virtual QCoro::Task<> remove(KeychainItem item) = 0;
};
