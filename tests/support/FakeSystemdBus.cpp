/*
 * Answers as systemd's user manager on the session bus. A caller asks GetUnit for a unit's object
 * path, then reads LoadState and ActiveState from the object registered there. addUnit fills both
 * sides: m_units owns the objects, m_unitPaths leads from name to path.
 */
#include "support/FakeSystemdBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// The leading p matters in the service name, where D-Bus forbids an element that starts with a
// digit. Process 4242 gets p4242_0, then p4242_1.
QString uniqueSuffix()
{
    static std::atomic<int> next{0};
    return u"p%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(next++);
}

}  // namespace

FakeSystemdBus::FakeSystemdBus(std::optional<QString> serviceName)
    : m_connectionName(u"fake-systemd-"_s + uniqueSuffix())
    , m_serviceName(serviceName.value_or(u"com.cvqk93.corvane.test.systemd."_s + uniqueSuffix()))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    m_serving = m_connection.isConnected()
        && m_connection.registerObject(u"/org/freedesktop/systemd1"_s, this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(m_serviceName);
}

FakeSystemdBus::~FakeSystemdBus()
{
    m_connection.unregisterService(m_serviceName);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeSystemdBus::addUnit(const QString& name, const QString& loadState, const QString& activeState)
{
    addUnit(name, loadState, [activeState] { return activeState; });
}

void FakeSystemdBus::addUnit(const QString& name, const QString& loadState, std::function<QString()> activeState)
{
    // Numbered instead of named, since unit names hold characters such as the dot that object
    // paths do not allow. The size is read before the unit is added, so the first is u0.
    const QString path = u"/org/freedesktop/systemd1/unit/u%1"_s.arg(m_units.size());
    auto& unit = m_units.emplace_back(std::make_unique<FakeSystemdUnit>(loadState, std::move(activeState)));
    m_connection.registerObject(path, unit.get(), QDBusConnection::ExportAllProperties);
    m_unitPaths.insert(name, path);
}

void FakeSystemdBus::addSilentUnit(const QString& name)
{
    m_silentUnits.insert(name);
}

QDBusObjectPath FakeSystemdBus::GetUnit(const QString& name)
{
    // Checked first, so a silent unit stays silent even if addUnit also knows it. The delayed
    // reply tells QtDBus not to send the returned value, and no other reply follows.
    if (m_silentUnits.contains(name)) {
        setDelayedReply(true);
        return {};
    }
    const QString path = m_unitPaths.value(name);
    // The error reply also suppresses the returned value; "/" merely keeps that value a valid
    // path.
    if (path.isEmpty())
        sendErrorReply(u"org.freedesktop.systemd1.NoSuchUnit"_s, u"Unit %1 not loaded."_s.arg(name));
    return QDBusObjectPath(path.isEmpty() ? u"/"_s : path);
}

void FakeSystemdBusTest::SetUp()
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus: run the tests through scripts/headless";
    ASSERT_TRUE(manager.isServing());
}
