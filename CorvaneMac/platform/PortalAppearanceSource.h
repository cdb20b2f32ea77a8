#pragma once

#include "platform/AppearanceSource.h"

#include <QDBusConnection>

#include <chrono>
#include <optional>

class QDBusVariant;

// The desktop's appearance from the settings portal: colour scheme and contrast of
// "org.freedesktop.appearance", and GNOME's "enable-animations" for reduce motion. Every read is
// asynchronous with a short time-out, so the GUI thread never waits on the bus. Until the portal
// answers, or when it has no colour-scheme preference, the application palette's lightness decides
// light or dark.
class PortalAppearanceSource final : public AppearanceSource {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultTimeout{1500};

    // service and timeout are for tests; the application uses the defaults.
    explicit PortalAppearanceSource(QDBusConnection bus, QObject* parent = nullptr);
    PortalAppearanceSource(QDBusConnection bus, QString service, std::chrono::milliseconds timeout,
                           QObject* parent = nullptr);

    SystemAppearance current() const override { return m_current; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& nameSpace, const QString& key, const QString& method);
    void store(const QString& nameSpace, const QString& key, const QVariant& value);
    void republish();
    SystemAppearance resolved() const;

    QDBusConnection m_bus;
    QString m_service;
    std::chrono::milliseconds m_timeout;
    std::optional<ColourScheme> m_portalScheme;
    bool m_increasedContrast = false;
    bool m_reduceMotion = false;
    SystemAppearance m_current;
};
