#pragma once

#include "platform/Keychain.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A keychain held in memory. It records every call ("read SERVICE/ACCOUNT", "contains …",
// "write …", "remove …"), answers on a later event-loop turn as a real keychain does, and fails on
// request: every operation when unavailable, or the removal of one item.
class FakeKeychain final : public Keychain {
public:
    QCoro::Task<std::optional<QByteArray>> read(KeychainItem item) override;
    QCoro::Task<bool> contains(KeychainItem item) override;
    QCoro::Task<> write(KeychainItem item, QByteArray secret) override;
    QCoro::Task<> remove(KeychainItem item) override;

    void put(const KeychainItem& item, const QByteArray& secret) { m_items.insert(key(item), secret); }
    std::optional<QByteArray> secret(const KeychainItem& item) const;
    bool holds(const KeychainItem& item) const { return m_items.contains(key(item)); }

    // Every later operation fails with this status; none makes the keychain answer again.
    void setUnavailable(std::optional<int> status) { m_unavailable = status; }
    // Removing this item fails with the status.
    void failRemoving(const KeychainItem& item, int status) { m_removalFailures.insert(key(item), status); }

    const QStringList& calls() const { return m_calls; }

private:
    static QString key(const KeychainItem& item) { return item.service + u'/' + item.account; }
    // Records the call, waits for the next event-loop turn and throws when the keychain fails.
    QCoro::Task<> answer(const char* operation, KeychainItem item);

    QHash<QString, QByteArray> m_items;
    QHash<QString, int> m_removalFailures;
    std::optional<int> m_unavailable;
    QStringList m_calls;
};
