#pragma once

#include "platform/Sleeper.h"

// Sleeps on a precise QTimer (the monotonic clock). The sleeper may be destroyed while its sleeps
// run; they keep nothing of it.
class TimerSleeper final : public Sleeper {
public:
    QCoro::Task<> sleep(Seconds duration, CancelToken token) override;
};
