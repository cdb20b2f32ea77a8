#pragma once

#include "platform/CancelToken.h"
#include "platform/detail/Outcome.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>
#include <type_traits>

// Limits of one runTask call. A deadline only keeps a stuck task from hanging the run: it is generous
// enough for a busy machine, never a measure of speed (that belongs in bench/).
struct RunLimits {
    // The task must have ended by then.
    std::chrono::milliseconds deadline{30000};
};

// Thrown by runTask when the task missed its deadline but ended once cancelled.
class TaskDeadlineExceeded : public std::runtime_error {
public:
    TaskDeadlineExceeded();
};

namespace detail {

// Spins the event loop for one runTask call and watches its deadline.
class TaskLoop {
public:
    explicit TaskLoop(RunLimits limits);

    void finish();
    // Returns once finish() was called. Past the deadline it fails the test, cancels the token and
    // allows a grace; a task still running then aborts the process, because its frame may
    // point into the test's stack.
    void run(const CancelToken& token);

private:
    bool spin(std::chrono::milliseconds limit);

    RunLimits m_limits;
    QEventLoop m_loop;
    bool m_finished = false;
};

template<typename T>
QCoro::Task<> watch(QCoro::Task<T> task, Outcome<T>& outcome, TaskLoop& loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.setValue({});
        } else {
            outcome.setValue(co_await task);
        }
    } catch (...) {
        outcome.setError(std::current_exception());
    }
    loop.finish();
}

template<typename T>
T runToEnd(QCoro::Task<T> task, const CancelToken& token, RunLimits limits)
{
    Outcome<T> outcome;
    TaskLoop loop(limits);
    watch(std::move(task), outcome, loop);
    loop.run(token);
    return outcome.take();
}

}  // namespace detail

// Runs a coroutine to its end on the event loop and returns its value or rethrows its exception.
// A task still running at the deadline fails the test instead of hanging it. Inside the coroutine use EXPECT_* (ASSERT_* cannot return from a coroutine).
template<typename T>
T runTask(QCoro::Task<T> task, RunLimits limits = {})
{
    return detail::runToEnd(std::move(task), CancelToken(), limits);
}

// The same for a callable returning the task, kept alive until the task ends, so a capturing
// lambda is safe. A callable that takes a CancelToken gets one that is cancelled at the deadline.
template<typename Body>
    requires std::is_invocable_v<Body&> || std::is_invocable_v<Body&, CancelToken>
auto runTask(Body body, RunLimits limits = {})
{
    const CancelToken token;
    if constexpr (std::is_invocable_v<Body&, CancelToken>)
        return detail::runToEnd(body(token), token, limits);
    else
        return detail::runToEnd(body(), token, limits);
}

// Tells whether the event loop has taken a turn since the probe was made, to check that an await
// ended without suspending.
class TurnProbe {
public:
    TurnProbe() { QTimer::singleShot(0, &m_context, [this] { m_turned = true; }); }
    bool turned() const { return m_turned; }

private:
    QObject m_context;  // drops the pending call when the probe goes first
    bool m_turned = false;
};
