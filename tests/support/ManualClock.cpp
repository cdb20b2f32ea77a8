#include "support/ManualClock.h"

#include "platform/AsyncTask.h"
#include "platform/EventLoopHop.h"
#include "platform/SignalWait.h"

#include <QPointer>

#include <algorithm>
#include <tuple>

ManualClock::ManualClock() = default;
ManualClock::~ManualClock() = default;

QCoro::Task<> ManualClock::sleep(Seconds duration, CancelToken token)
{
    token.throwIfCancelled();
    if (duration <= Seconds::zero()) {
        co_await yieldNow();
        token.throwIfCancelled();
        co_return;
    }
    const quint64 order = m_nextOrder++;
    auto& pending = m_sleeps.emplace_back(
        PendingSleep{m_uptime + duration.count(), order, std::make_unique<TaskNotifier>()});
    const QPointer<TaskNotifier> wake = pending.wake.get();
    const SignalWait::End end = co_await SignalWait(wake.data(), &TaskNotifier::finished, token);
    if (end == SignalWait::End::Emitted)
        co_return;
    if (wake)  // the clock, which owns the notifier, is still alive
        forget(order);
    throw CancellationError();
}

QCoro::Task<> ManualClock::advance(Seconds step)
{
    co_await yieldNow();
    const double target = m_uptime + step.count();
    for (;;) {
        const auto due = std::min_element(m_sleeps.begin(), m_sleeps.end(), [](const auto& a, const auto& b) {
            return std::tie(a.deadline, a.order) < std::tie(b.deadline, b.order);
        });
        if (due == m_sleeps.end() || due->deadline > target)
            break;
        moveBy(due->deadline - m_uptime);
        const std::unique_ptr<TaskNotifier> wake = std::move(due->wake);
        m_sleeps.erase(due);
        Q_EMIT wake->finished();
        co_await yieldNow();
    }
    moveBy(target - m_uptime);
}

void ManualClock::passAsleep(Seconds duration)
{
    m_wall += duration.count();
    m_continuous += duration.count();
}

void ManualClock::moveBy(double seconds)
{
    m_wall += seconds;
    m_uptime += seconds;
    m_continuous += seconds;
}

void ManualClock::forget(quint64 order)
{
    std::erase_if(m_sleeps, [order](const PendingSleep& pending) { return pending.order == order; });
}
