#pragma once

#include "platform/ScreenLockProbe.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

class QDBusMessage;

// The bus names of the login manager and of the screensaver.
struct ScreenLockServices {
    QString login = QStringLiteral("org.freedesktop.login1");
    QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
};

// The login manager's session (its LockedHint and Active, its Lock and Unlock signals, the
// manager's PrepareForSleep) and the desktop's screensaver (GetActive, ActiveChanged). Every read
// is asynchronous with a time-out. A session that cannot be found or read stays unknown, which
// callers take as locked. The buses and service names can be given so tests serve both on a
// private bus.
class LogindScreenLockProbe final : public ScreenLockProbe {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultTimeout{2000};

    LogindScreenLockProbe(QDBusConnection systemBus, QDBusConnection sessionBus, ScreenLockServices services = {},
                          std::chrono::milliseconds timeout = DefaultTimeout, QObject* parent = nullptr);

    std::optional<bool> sessionLocked() const override { return m_sessionLocked; }
    std::optional<bool> screenSaverRunning() const override { return m_screenSaverRunning; }
    void probe() override;

private Q_SLOTS:
    void onLock();
    void onUnlock();
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onPrepareForSleep(bool start);
    void onScreenSaverActiveChanged(bool active);

private:
    void findSession();
    void followSession(const QString& path);
    void readSession();
    void readScreenSaver();
    void call(QDBusConnection& bus, const QDBusMessage& message, std::function<void(const QDBusMessage&)> answered);
    void finishRead();

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    ScreenLockServices m_services;
    std::chrono::milliseconds m_timeout;
    QString m_sessionPath;
    int m_pendingReads = 0;
    std::optional<bool> m_sessionLocked;
    std::optional<bool> m_screenSaverRunning;
};
