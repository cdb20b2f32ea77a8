#pragma once

#include "platform/CancelToken.h"

#include <qcoro/qcorotask.h>

#include <chrono>

// Cancellable sleeping, injected so tests can wake sleepers by hand instead of waiting.
class Sleeper {
public:
    using Seconds = std::chrono::duration<double>;

    virtual ~Sleeper() = default;

    // Ends once `duration` has passed on the monotonic clock (zero or less: on the next event-loop
    // turn). Throws CancellationError at once when the token is or becomes cancelled.
    virtual QCoro::Task<> sleep(Seconds duration, CancelToken token) = 0;
};
