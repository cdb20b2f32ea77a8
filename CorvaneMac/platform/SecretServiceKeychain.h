#pragma once

#include "platform/Keychain.h"

// The keychain of the desktop session: the freedesktop Secret Service (GNOME Keyring, KeePassXC…;
// KWallet on Plasma). Secrets never fall back to a plain file: with no service on the session bus
// every operation fails with KeychainError. The service knows no per-application access list; any
// program of this user's unlocked session can read an item. Use it on a thread with an event loop.
class SecretServiceKeychain final : public Keychain {
public:
    QCoro::Task<std::optional<QByteArray>> read(KeychainItem item) override;
    QCoro::Task<bool> contains(KeychainItem item) override;
    QCoro::Task<> write(KeychainItem item, QByteArray secret) override;
    QCoro::Task<> remove(KeychainItem item) override;
};
