#include "platform/SystemdUserServiceProbe.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include <qcoro/qcorodbus.h>

#include <algorithm>
#include <climits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Outcome = UnitActiveState::Outcome;

const QString managerPath = u"/org/freedesktop/systemd1"_s;
const QString managerInterface = u"org.freedesktop.systemd1.Manager"_s;
const QString unitInterface = u"org.freedesktop.systemd1.Unit"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString noSuchUnit = u"org.freedesktop.systemd1.NoSuchUnit"_s;

Outcome failureOf(const QDBusMessage& reply)
{
    if (reply.errorName() == noSuchUnit)
        return Outcome::NotLoaded;
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return Outcome::TimedOut;
    default:
        return Outcome::Failed;
    }
}

// Every call of one unit shares the unit's deadline.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message, QDeadlineTimer deadline)
{
    const int timeout = static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX));
    const QDBusPendingCall pending = bus.asyncCall(message, timeout);
    co_return co_await pending;
}

// A string property of the unit object, or the outcome that stopped the query.
struct TextAnswer {
    std::optional<QString> text;
    Outcome failure = Outcome::Failed;
};

QCoro::Task<TextAnswer> unitProperty(QDBusConnection bus, QString service, QString path, QString name,
                                     QDeadlineTimer deadline)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, propertiesInterface, u"Get"_s);
    get << unitInterface << name;
    const QDBusMessage reply = co_await call(bus, get, deadline);
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return TextAnswer{std::nullopt, failureOf(reply)};
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString)
        co_return TextAnswer{};
    co_return TextAnswer{value.toString()};
}

QCoro::Task<UnitActiveState> query(QDBusConnection bus, QString service, QString unit,
                                   std::chrono::milliseconds timeout)
{
    if (!bus.isConnected())
        co_return UnitActiveState{Outcome::NoBus, {}};
    const QDeadlineTimer deadline(timeout);

    QDBusMessage getUnit = QDBusMessage::createMethodCall(service, managerPath, managerInterface, u"GetUnit"_s);
    getUnit << unit;
    const QDBusMessage found = co_await call(bus, getUnit, deadline);
    if (found.type() != QDBusMessage::ReplyMessage)
        co_return UnitActiveState{failureOf(found), {}};
    const QString path = found.arguments().value(0).value<QDBusObjectPath>().path();
    if (path.isEmpty())
        co_return UnitActiveState{Outcome::Failed, {}};

    // A unit can be held in memory as a placeholder when something names it without a unit file.
    const TextAnswer load = co_await unitProperty(bus, service, path, u"LoadState"_s, deadline);
    if (!load.text)
        co_return UnitActiveState{load.failure, {}};
    if (*load.text != u"loaded")
        co_return UnitActiveState{Outcome::NotLoaded, {}};

    const TextAnswer active = co_await unitProperty(bus, service, path, u"ActiveState"_s, deadline);
    if (!active.text)
        co_return UnitActiveState{active.failure, {}};
    co_return UnitActiveState{Outcome::Answered, *active.text};
}

}  // namespace

SystemdUserServiceProbe::SystemdUserServiceProbe(QDBusConnection bus, QString managerService,
                                                 std::chrono::milliseconds timeout)
    : m_bus(std::move(bus)), m_managerService(std::move(managerService)), m_timeout(timeout)
{
}

QCoro::Task<UnitActiveState> SystemdUserServiceProbe::activeState(QString unit)
{
    // A plain function over copies: the query must not reach back into a probe destroyed meanwhile.
    return query(m_bus, m_managerService, std::move(unit), m_timeout);
}
