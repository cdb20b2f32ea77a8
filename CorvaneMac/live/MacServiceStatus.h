#pragma once

#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class UserServiceProbe;
struct UnitActiveState;

// Whether the two local agents that work beside the application, the relay and the speaker, are
// running, as the user's service manager reports them. A plain value; the application never
// starts, stops or talks to the agents here.
struct MacServiceStatus {
    enum class State { checking, running, stopped, unavailable };

    State relay = State::checking;
    State speaker = State::checking;

    bool operator==(const MacServiceStatus&) const = default;

    // Asks about the relay agent, then the speaker agent. Never fails and never gives checking.
    static QCoro::Task<MacServiceStatus> load(std::shared_ptr<UserServiceProbe> probe);
    // One agent by its label ("corvane-speaker"); its unit is the label's ".service".
    static QCoro::Task<State> check(std::shared_ptr<UserServiceProbe> probe, QString label);
    // running while the unit is up; stopped when the manager knows the unit but it is not up;
    // unavailable when the unit is not installed or the manager gives no answer.
    static State parse(const UnitActiveState& answer);

    // "Checking", "Running", "Stopped", "Unavailable".
    static QString rawValue(State state);
    // Exactly one of the four raw values gives its state; anything else gives none.
    static std::optional<State> stateFromRawValue(QStringView raw);
};
