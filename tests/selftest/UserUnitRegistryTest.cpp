// Which units the headless desktop's service manager reports running: those a live process of
// the desktop serves; and the manager's stand-in answers the application's probe with them.
#include "support/UserUnitRegistry.h"

#include "live/MacServiceStatus.h"
#include "platform/SystemdUserServiceProbe.h"
#include "support/FakeSystemdBus.h"
#include "support/TaskRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

TEST(UserUnitRegistry, aUnitIsActiveWhileALiveProcessServesIt)
{
    QTemporaryDir folder;
    const UserUnitRegistry registry(folder.path());
    const QString unit = u"corvane-speaker.service"_s;
    EXPECT_EQ(registry.activeState(unit), u"inactive"_s);
    {
        const ServedUserUnit served(unit, registry);
        ASSERT_TRUE(served.isServing());
        EXPECT_EQ(registry.activeState(unit), u"active"_s);
        EXPECT_EQ(registry.activeState(u"corvane-relay.service"_s), u"inactive"_s);
    }
    EXPECT_EQ(registry.activeState(unit), u"inactive"_s);

    // A process that ended without withdrawing its entry serves nothing any more.
    QFile entry(folder.filePath(unit));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("999999999");
    entry.close();
    EXPECT_EQ(registry.activeState(unit), u"inactive"_s);
}

class UserUnitStandIn : public FakeSystemdBusTest {};

TEST_F(UserUnitStandIn, theProbeSeesServedUnitsRunningAndOthersStopped)
{
    QTemporaryDir folder;
    const UserUnitRegistry registry(folder.path());
    for (const QString& unit : {u"corvane-relay.service"_s, u"corvane-speaker.service"_s})
        manager.addUnit(unit, u"loaded"_s, [registry, unit] { return registry.activeState(unit); });
    const auto probe = std::make_shared<SystemdUserServiceProbe>(QDBusConnection::sessionBus(), manager.serviceName(), 2s);
    const ServedUserUnit relay(u"corvane-relay.service"_s, registry);
    const MacServiceStatus status = runTask(MacServiceStatus::load(probe));
    EXPECT_EQ(status.relay, MacServiceStatus::State::running);
    EXPECT_EQ(status.speaker, MacServiceStatus::State::stopped);
}

}  // namespace
