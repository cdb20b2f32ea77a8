#include "live/MacServiceStatus.h"

#include "platform/SystemdUserServiceProbe.h"
#include "support/FakeSystemdBus.h"
#include "support/FakeUserServiceProbe.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using State = MacServiceStatus::State;
using Outcome = UnitActiveState::Outcome;

inline void PrintTo(State state, std::ostream* out)
{
    *out << MacServiceStatus::rawValue(state).toStdString();
}

inline void PrintTo(const MacServiceStatus& status, std::ostream* out)
{
    *out << "relay " << MacServiceStatus::rawValue(status.relay).toStdString() << ", speaker "
         << MacServiceStatus::rawValue(status.speaker).toStdString();
}

namespace {

struct AnswerCase {
    const char* name;
    UnitActiveState answer;
    State expected;
};

TEST(MacServiceStatus, eachAnswerOfTheServiceManagerGivesItsState)
{
    const AnswerCase cases[] = {
        {"active", {Outcome::Answered, u"active"_s}, State::running},
        {"reloading", {Outcome::Answered, u"reloading"_s}, State::running},
        {"inactive", {Outcome::Answered, u"inactive"_s}, State::stopped},
        {"failed", {Outcome::Answered, u"failed"_s}, State::stopped},
        {"activating", {Outcome::Answered, u"activating"_s}, State::stopped},
        {"deactivating", {Outcome::Answered, u"deactivating"_s}, State::stopped},
        {"emptyWord", {Outcome::Answered, {}}, State::stopped},
        {"activeWithMore", {Outcome::Answered, u"active (running)"_s}, State::stopped},
        {"noSuchUnit", {Outcome::NotLoaded, {}}, State::unavailable},
        {"timeOut", {Outcome::TimedOut, {}}, State::unavailable},
        {"noBus", {Outcome::NoBus, {}}, State::unavailable},
        {"refused", {Outcome::Failed, {}}, State::unavailable},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto probe = std::make_shared<FakeUserServiceProbe>();
        probe->answer(u"corvane-relay.service"_s, c.answer);
        probe->answer(u"corvane-speaker.service"_s, c.answer);
        EXPECT_EQ(runTask(MacServiceStatus::load(probe)), (MacServiceStatus{c.expected, c.expected}));
    }
}

TEST(MacServiceStatus, asksForTheRelayThenTheSpeakerAndKeepsTheirAnswersApart)
{
    const auto probe = std::make_shared<FakeUserServiceProbe>();
    probe->answer(u"corvane-speaker.service"_s, {Outcome::Answered, u"active"_s});

    const MacServiceStatus status = runTask(MacServiceStatus::load(probe));

    EXPECT_EQ(status, (MacServiceStatus{State::unavailable, State::running}));
    EXPECT_EQ(probe->asked(), (QStringList{u"corvane-relay.service"_s, u"corvane-speaker.service"_s}));
}

TEST(MacServiceStatus, startsAsCheckingAndComparesBothAgents)
{
    EXPECT_EQ(MacServiceStatus(), (MacServiceStatus{State::checking, State::checking}));
    EXPECT_EQ((MacServiceStatus{State::running, State::stopped}), (MacServiceStatus{State::running, State::stopped}));
    EXPECT_NE((MacServiceStatus{State::running, State::stopped}), (MacServiceStatus{State::stopped, State::running}));
}

TEST(MacServiceStatus, rawValuesNameEachStateExactly)
{
    const std::pair<State, QString> names[] = {{State::checking, u"Checking"_s},
                                               {State::running, u"Running"_s},
                                               {State::stopped, u"Stopped"_s},
                                               {State::unavailable, u"Unavailable"_s}};
    for (const auto& [state, raw] : names) {
        EXPECT_EQ(MacServiceStatus::rawValue(state), raw);
        EXPECT_EQ(MacServiceStatus::stateFromRawValue(raw), state);
    }
    for (const QString& other : {u"running"_s, u"Running "_s, QString(), u"Unknown"_s})
        EXPECT_EQ(MacServiceStatus::stateFromRawValue(other), std::nullopt) << other.toStdString();
}

class MacServiceStatusOnBus : public FakeSystemdBusTest {};

TEST_F(MacServiceStatusOnBus, loadsFromTheServiceManager)
{
    manager.addUnit(u"corvane-relay.service"_s, u"loaded"_s, u"active"_s);
    manager.addUnit(u"corvane-speaker.service"_s, u"loaded"_s, u"failed"_s);
    const auto probe = std::make_shared<SystemdUserServiceProbe>(QDBusConnection::sessionBus(), manager.serviceName());

    EXPECT_EQ(runTask(MacServiceStatus::load(probe)), (MacServiceStatus{State::running, State::stopped}));
}

}  // namespace
