#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A login manager with one session and a desktop screensaver, served from a connection of their
// own on the session bus (the tests' private bus), answering from the fields below and sending
// their signals on request.
class FakeSessionLockBus final : public QDBusVirtualObject {
public:
    static inline const QString SessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");

    FakeSessionLockBus();
    // Served on the bus at that address under the login manager's and the screensaver's own
    // names, for another process that looks for them there (given it as its system bus).
    explicit FakeSessionLockBus(const QString& busAddress);
    ~FakeSessionLockBus() override;

    bool isServing() const { return m_serving; }
    // The bus name both services answer under.
    QString serviceName() const;

    // GetSession finds the session.
    bool hasSession = true;
    // The session's properties (Active, LockedHint).
    QVariantMap session{{QStringLiteral("Active"), true}, {QStringLiteral("LockedHint"), false}};
    // GetActive's answer; none: the screensaver is missing.
    std::optional<QVariant> screenSaverActive = QVariant(false);
    // Calls are never answered.
    bool silent = false;

    void sendLock();
    void sendUnlock();
    void sendSessionChange(const QVariantMap& changed);
    void sendPrepareForSleep(bool start);
    void sendScreenSaverActiveChanged(bool active);
    // The same Unlock signal from another connection than the login manager's.
    void sendUnlockFromElsewhere();

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_connection;
    bool m_serving = false;
    QString m_spooferName;
    std::unique_ptr<QDBusConnection> m_spoofer;
};

// For tests that serve the fake on the session bus; skipped, saying why, where there is none.
class FakeSessionLockBusTest : public ::testing::Test {
protected:
    void SetUp() override;

    FakeSessionLockBus desktop;
};
