#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// What the user's service manager said of one unit.
struct UnitActiveState {
    enum class Outcome {
        Answered,   // `activeState` holds the manager's word: "active", "inactive", "failed", ...
        NotLoaded,  // no such unit, or only a placeholder without a unit file behind it
        TimedOut,   // the manager did not answer in time
        NoBus,      // there is no session bus to ask on
        Failed,     // any other refusal or an answer of the wrong shape
    };

    Outcome outcome = Outcome::Failed;
    QString activeState;

    bool operator==(const UnitActiveState&) const = default;
};

// Asks the user's service manager how its units are doing. Never blocks the calling thread, so
// the main thread may ask.
class UserServiceProbe {
public:
    virtual ~UserServiceProbe() = default;

    // The state of one unit, such as "corvane-relay.service". Never throws: every failure is an
    // outcome.
    virtual QCoro::Task<UnitActiveState> activeState(QString unit) = 0;
};
