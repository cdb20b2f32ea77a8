#include "platform/SystemdUserServiceProbe.h"

#include "support/FakeSystemdBus.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Outcome = UnitActiveState::Outcome;

inline void PrintTo(const UnitActiveState& state, std::ostream* out)
{
    *out << "outcome " << static_cast<int>(state.outcome) << " \"" << state.activeState.toStdString() << '"';
}

namespace {

TEST(SystemdUserServiceProbe, withoutABusSaysSo)
{
    SystemdUserServiceProbe probe(QDBusConnection(u"corvane-no-such-connection"_s));
    EXPECT_EQ(runTask(probe.activeState(u"corvane-relay.service"_s)), (UnitActiveState{Outcome::NoBus, {}}));
}

struct ProbeCase {
    const char* name;
    QString unit;
    UnitActiveState expected;
};

class SystemdUserServiceProbeOnBus : public FakeSystemdBusTest {};

TEST_F(SystemdUserServiceProbeOnBus, readsEachUnitsStateFromTheManager)
{
    manager.addUnit(u"up.service"_s, u"loaded"_s, u"active"_s);
    manager.addUnit(u"down.service"_s, u"loaded"_s, u"inactive"_s);
    manager.addUnit(u"crashed.service"_s, u"loaded"_s, u"failed"_s);
    manager.addUnit(u"starting.service"_s, u"loaded"_s, u"activating"_s);
    manager.addUnit(u"placeholder.service"_s, u"not-found"_s, u"inactive"_s);
    manager.addSilentUnit(u"hung.service"_s);
    SystemdUserServiceProbe probe(QDBusConnection::sessionBus(), manager.serviceName(), 300ms);

    const ProbeCase cases[] = {
        {"active", u"up.service"_s, {Outcome::Answered, u"active"_s}},
        {"inactive", u"down.service"_s, {Outcome::Answered, u"inactive"_s}},
        {"failed", u"crashed.service"_s, {Outcome::Answered, u"failed"_s}},
        {"activating", u"starting.service"_s, {Outcome::Answered, u"activating"_s}},
        {"unitFileMissing", u"placeholder.service"_s, {Outcome::NotLoaded, {}}},
        {"noSuchUnit", u"never-installed.service"_s, {Outcome::NotLoaded, {}}},
        {"managerSilent", u"hung.service"_s, {Outcome::TimedOut, {}}},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(probe.activeState(c.unit)), c.expected);
    }
}

TEST_F(SystemdUserServiceProbeOnBus, failsWhenNoManagerHoldsTheName)
{
    SystemdUserServiceProbe probe(QDBusConnection::sessionBus(), u"com.cvqk93.corvane.test.nobody"_s, 1s);
    EXPECT_EQ(runTask(probe.activeState(u"up.service"_s)), (UnitActiveState{Outcome::Failed, {}}));
}

}  // namespace
