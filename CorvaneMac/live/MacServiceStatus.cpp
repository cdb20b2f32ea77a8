#include "live/MacServiceStatus.h"

#include "platform/UserServiceProbe.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

using State = MacServiceStatus::State;

// In the order of the cases.
constexpr std::array rawValues{"Checking"_L1, "Running"_L1, "Stopped"_L1, "Unavailable"_L1};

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
    return rawValues.at(static_cast<size_t>(state));
}

std::optional<State> MacServiceStatus::stateFromRawValue(QStringView raw)
{
    for (size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == raw)
            return static_cast<State>(i);
    }
    return std::nullopt;
}
