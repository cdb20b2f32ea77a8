#include "platform/TimerSleeper.h"

#include "platform/SignalWait.h"

#include <QTimer>

#include <algorithm>

QCoro::Task<> TimerSleeper::sleep(Seconds duration, CancelToken token)
{
    token.throwIfCancelled();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // Whole milliseconds, rounded up: a sleep never ends early.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, Seconds::zero()));
    timer.start(delay);
    if (co_await SignalWait(&timer, &QTimer::timeout, token) != SignalWait::End::Emitted)
        throw CancellationError();
}
