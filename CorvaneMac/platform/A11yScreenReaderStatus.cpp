#include "platform/A11yScreenReaderStatus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

const QString StatusPath = u"/org/a11y/bus"_s;
const QString StatusInterface = u"org.a11y.Status"_s;
const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString EnabledKey = u"ScreenReaderEnabled"_s;

}  // namespace

A11yScreenReaderStatus::A11yScreenReaderStatus(QDBusConnection sessionBus, QString service,
                                               std::chrono::milliseconds timeout, QObject* parent)
    : ScreenReaderStatus(parent)
    , m_bus(std::move(sessionBus))
    , m_service(std::move(service))
    , m_timeout(timeout)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(m_service, StatusPath, PropertiesInterface, u"PropertiesChanged"_s, this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    read();
}

void A11yScreenReaderStatus::read()
{
    auto message = QDBusMessage::createMethodCall(m_service, StatusPath, PropertiesInterface, u"Get"_s);
    message << StatusInterface << EnabledKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, int(m_timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (!reply.isError())
            store(reply.value().variant());
    });
}

void A11yScreenReaderStatus::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                 const QStringList& invalidated)
{
    if (interface != StatusInterface)
        return;
    if (changed.contains(EnabledKey))
        store(changed.value(EnabledKey));
    else if (invalidated.contains(EnabledKey))
        read();
}

void A11yScreenReaderStatus::store(const QVariant& value)
{
    const bool running = value.metaType() == QMetaType::fromType<bool>() && value.toBool();
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}
