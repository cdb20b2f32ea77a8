#include "platform/PortalAppearanceSource.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace {

const QString PortalService = u"org.freedesktop.portal.Desktop"_s;
const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString SettingsInterface = u"org.freedesktop.portal.Settings"_s;

const QString AppearanceNamespace = u"org.freedesktop.appearance"_s;
const QString ColourSchemeKey = u"color-scheme"_s;
const QString ContrastKey = u"contrast"_s;
const QString InterfaceNamespace = u"org.gnome.desktop.interface"_s;
const QString AnimationsKey = u"enable-animations"_s;

// Portal values: color-scheme 1 prefers dark, 2 prefers light, anything else states no preference;
// contrast 1 asks for higher contrast.
constexpr uint PrefersDark = 1;
constexpr uint PrefersLight = 2;
constexpr uint HigherContrast = 1;

// Read answers a variant; the older Read wraps it in a second one.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

ColourScheme paletteScheme()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
        ? ColourScheme::dark
        : ColourScheme::light;
}

}  // namespace

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QObject* parent)
    : PortalAppearanceSource(std::move(bus), PortalService, DefaultTimeout, parent)
{
}

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QString service,
                                               std::chrono::milliseconds timeout, QObject* parent)
    : AppearanceSource(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_timeout(timeout)
{
    m_current = resolved();
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    // The slot is found by its signature's type names, which Qt 6.4 resolves only for registered
    // types; without this the connection silently fails until something else registers it.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(m_service, PortalPath, SettingsInterface, u"SettingChanged"_s, this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(AppearanceNamespace, ColourSchemeKey, u"ReadOne"_s);
    read(AppearanceNamespace, ContrastKey, u"ReadOne"_s);
    read(InterfaceNamespace, AnimationsKey, u"ReadOne"_s);
}

bool PortalAppearanceSource::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        republish();
    return false;
}

void PortalAppearanceSource::onSettingChanged(const QString& nameSpace, const QString& key,
                                              const QDBusVariant& value)
{
    store(nameSpace, key, unwrapped(value.variant()));
}

void PortalAppearanceSource::read(const QString& nameSpace, const QString& key, const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_service, PortalPath, SettingsInterface, method);
    message << nameSpace << key;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, int(m_timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key, method] {
        watcher->deleteLater();
        const QDBusPendingReply<QVariant> reply = *watcher;
        if (!reply.isError()) {
            store(nameSpace, key, unwrapped(reply.value()));
            return;
        }
        // Portals before version 2 only know Read.
        if (method == u"ReadOne" && reply.error().type() == QDBusError::UnknownMethod)
            read(nameSpace, key, u"Read"_s);
    });
}

void PortalAppearanceSource::store(const QString& nameSpace, const QString& key, const QVariant& value)
{
    if (nameSpace == AppearanceNamespace && key == ColourSchemeKey) {
        const uint preference = value.toUInt();
        m_portalScheme = preference == PrefersDark ? std::optional(ColourScheme::dark)
            : preference == PrefersLight           ? std::optional(ColourScheme::light)
                                                   : std::nullopt;
    } else if (nameSpace == AppearanceNamespace && key == ContrastKey) {
        m_increasedContrast = value.toUInt() == HigherContrast;
    } else if (nameSpace == InterfaceNamespace && key == AnimationsKey) {
        m_reduceMotion = value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
    } else {
        return;
    }
    republish();
}

void PortalAppearanceSource::republish()
{
    const SystemAppearance next = resolved();
    if (next == m_current)
        return;
    m_current = next;
    Q_EMIT changed();
}

SystemAppearance PortalAppearanceSource::resolved() const
{
    return {m_portalScheme.value_or(paletteScheme()), m_increasedContrast, m_reduceMotion, false};
}
