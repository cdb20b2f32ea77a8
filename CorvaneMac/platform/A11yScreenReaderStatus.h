#pragma once

#include "platform/ScreenReaderStatus.h"

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <chrono>

// The accessibility bus service's ScreenReaderEnabled (org.a11y.Status), read asynchronously once
// and then followed through its change signal. No service means no screen reader.
class A11yScreenReaderStatus final : public ScreenReaderStatus {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultTimeout{2000};

    // service is for tests; the application uses the default.
    explicit A11yScreenReaderStatus(QDBusConnection sessionBus, QString service = QStringLiteral("org.a11y.Bus"),
                                    std::chrono::milliseconds timeout = DefaultTimeout, QObject* parent = nullptr);

    bool running() const override { return m_running; }

private Q_SLOTS:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void store(const QVariant& value);

    QDBusConnection m_bus;
    QString m_service;
    std::chrono::milliseconds m_timeout;
    bool m_running = false;
};
