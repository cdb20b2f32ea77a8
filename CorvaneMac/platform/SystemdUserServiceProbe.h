#pragma once

#include "platform/UserServiceProbe.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>

// Asks the systemd user manager over D-Bus: GetUnit, then the unit's LoadState and ActiveState,
// all within one time-out per unit. The connection and the manager's bus name can be given so
// tests answer on a private bus without taking the real name.
class SystemdUserServiceProbe final : public UserServiceProbe {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    explicit SystemdUserServiceProbe(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QString managerService = QStringLiteral("org.freedesktop.systemd1"),
                                     std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<UnitActiveState> activeState(QString unit) override;

private:
    QDBusConnection m_bus;
    QString m_managerService;
    std::chrono::milliseconds m_timeout;
};
