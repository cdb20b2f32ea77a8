#include "platform/LogindScreenLockProbe.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {

const QString ManagerPath = u"/org/freedesktop/login1"_s;
const QString ManagerInterface = u"org.freedesktop.login1.Manager"_s;
const QString SessionInterface = u"org.freedesktop.login1.Session"_s;
const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString ScreenSaverPath = u"/org/freedesktop/ScreenSaver"_s;
const QString ScreenSaverInterface = u"org.freedesktop.ScreenSaver"_s;
const QString ActiveKey = u"Active"_s;
const QString LockedHintKey = u"LockedHint"_s;

std::optional<bool> boolean(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool();
}

// A session in the background counts as locked; otherwise its LockedHint decides. Anything
// unreadable is unknown.
std::optional<bool> lockedFromSession(const QVariantMap& properties)
{
    const std::optional<bool> active = boolean(properties.value(ActiveKey));
    if (active == false)
        return true;
    if (properties.contains(LockedHintKey))
        return boolean(properties.value(LockedHintKey));
    return active ? std::optional(false) : std::nullopt;
}

}  // namespace

LogindScreenLockProbe::LogindScreenLockProbe(QDBusConnection systemBus, QDBusConnection sessionBus, ScreenLockServices services,
                                             std::chrono::milliseconds timeout, QObject* parent)
    : ScreenLockProbe(parent)
    , m_systemBus(std::move(systemBus))
    , m_sessionBus(std::move(sessionBus))
    , m_services(std::move(services))
    , m_timeout(timeout)
{
    if (m_systemBus.isConnected())
        m_systemBus.connect(m_services.login, ManagerPath, ManagerInterface, u"PrepareForSleep"_s, this,
                            SLOT(onPrepareForSleep(bool)));
    if (m_sessionBus.isConnected())
        m_sessionBus.connect(m_services.screenSaver, ScreenSaverPath, ScreenSaverInterface, u"ActiveChanged"_s, this,
                             SLOT(onScreenSaverActiveChanged(bool)));
}

void LogindScreenLockProbe::probe()
{
    m_pendingReads += 2;
    if (m_sessionPath.isEmpty())
        findSession();
    else
        readSession();
    readScreenSaver();
}

void LogindScreenLockProbe::findSession()
{
    // "auto" is the caller's own session, or the user's display session when the caller has none.
    auto message = QDBusMessage::createMethodCall(m_services.login, ManagerPath, ManagerInterface, u"GetSession"_s);
    message << u"auto"_s;
    call(m_systemBus, message, [this](const QDBusMessage& reply) {
        const auto path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (reply.type() != QDBusMessage::ReplyMessage || path.isEmpty()) {
            m_sessionLocked.reset();
            finishRead();
            return;
        }
        followSession(path);
        readSession();
    });
}

void LogindScreenLockProbe::followSession(const QString& path)
{
    m_sessionPath = path;
    m_systemBus.connect(m_services.login, path, SessionInterface, u"Lock"_s, this, SLOT(onLock()));
    m_systemBus.connect(m_services.login, path, SessionInterface, u"Unlock"_s, this, SLOT(onUnlock()));
    m_systemBus.connect(m_services.login, path, PropertiesInterface, u"PropertiesChanged"_s, this,
                        SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LogindScreenLockProbe::readSession()
{
    auto message = QDBusMessage::createMethodCall(m_services.login, m_sessionPath, PropertiesInterface, u"GetAll"_s);
    message << SessionInterface;
    call(m_systemBus, message, [this](const QDBusMessage& reply) {
        const QVariant properties = reply.arguments().value(0);
        m_sessionLocked = reply.type() == QDBusMessage::ReplyMessage && properties.canConvert<QDBusArgument>()
            ? lockedFromSession(qdbus_cast<QVariantMap>(properties))
            : std::nullopt;
        finishRead();
    });
}

void LogindScreenLockProbe::readScreenSaver()
{
    const auto message =
        QDBusMessage::createMethodCall(m_services.screenSaver, ScreenSaverPath, ScreenSaverInterface, u"GetActive"_s);
    call(m_sessionBus, message, [this](const QDBusMessage& reply) {
        m_screenSaverRunning = reply.type() == QDBusMessage::ReplyMessage ? boolean(reply.arguments().value(0))
                                                                          : std::nullopt;
        finishRead();
    });
}

void LogindScreenLockProbe::call(QDBusConnection& bus, const QDBusMessage& message,
                                 std::function<void(const QDBusMessage&)> answered)
{
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(m_timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answered = std::move(answered)] {
        watcher->deleteLater();
        answered(QDBusPendingReply<>(*watcher).reply());
    });
}

void LogindScreenLockProbe::finishRead()
{
    if (--m_pendingReads == 0)
        Q_EMIT probed();
}

void LogindScreenLockProbe::onLock()
{
    m_sessionLocked = true;
    Q_EMIT sessionEvent(SessionEvent::locked);
}

void LogindScreenLockProbe::onUnlock()
{
    // Anyone may ask for an unlock; only a fresh read says whether the session is unlocked.
    Q_EMIT sessionEvent(SessionEvent::unlocked);
}

void LogindScreenLockProbe::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                       const QStringList&)
{
    if (interface != SessionInterface)
        return;
    if (const auto hint = boolean(changed.value(LockedHintKey))) {
        if (*hint)
            onLock();
        else
            onUnlock();
    }
    if (const auto active = boolean(changed.value(ActiveKey))) {
        if (!*active)
            m_sessionLocked = true;
        Q_EMIT sessionEvent(*active ? SessionEvent::sessionActivated : SessionEvent::sessionResigned);
    }
}

void LogindScreenLockProbe::onPrepareForSleep(bool start)
{
    Q_EMIT sessionEvent(start ? SessionEvent::willSleep : SessionEvent::woke);
}

void LogindScreenLockProbe::onScreenSaverActiveChanged(bool active)
{
    if (active)
        m_screenSaverRunning = true;
    Q_EMIT sessionEvent(active ? SessionEvent::screenSaverStarted : SessionEvent::screenSaverStopped);
}
