#include "live/MacServiceStatus.h"

#include "platform/RawValue.h"
#include "platform/UserServiceProbe.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

using State = MacServiceStatus::State;

constexpr std::array<RawCase<State>, 4> rawValues{{
    {State::checking, u"Checking"},
    {State::running, u"Running"},
    {State::stopped, u"Stopped"},
    {State::unavailable, u"Unavailable"},
}};

}  // namespace

QCoro::Task<MacServiceStatus> MacServiceStatus::load(std::shared_ptr<UserServiceProbe> probe)
{
    const State relay = co_await check(probe, u"corvane-relay"_s);
    const State speaker = co_await check(probe, u"corvane-speaker"_s);
    co_return MacServiceStatus{relay, speaker};
}

QCoro::Task<State> MacServiceStatus::check(std::shared_ptr<UserServiceProbe> probe, QString label)
{
    co_return parse(co_await probe->activeState(label + u".service"_s));
}

State MacServiceStatus::parse(const UnitActiveState& answer)
{
    if (answer.outcome != UnitActiveState::Outcome::Answered)
        return State::unavailable;
    // A reloading unit keeps its process; every other word (inactive, failed, activating,
    // deactivating, maintenance) means the agent is not serving now.
    if (answer.activeState == u"active" || answer.activeState == u"reloading")
        return State::running;
    return State::stopped;
}

QString MacServiceStatus::rawValue(State state)
{
    return rawCaseOf(rawValues, state).raw.toString();
}

std::optional<State> MacServiceStatus::stateFromRawValue(QStringView raw)
{
    return caseWithRawValue(rawValues, raw);
}
