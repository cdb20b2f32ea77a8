#pragma once

#include "platform/CancelToken.h"
#include "platform/EventLoopHop.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>

// Announces that a task ended: for an AsyncTask once, whichever way its body ended.
class TaskNotifier final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void finished();
};

namespace detail {
// Logs why a task ended unless it ended well or by cancellation. Never throws.
void logTaskFailure(const char* label, std::exception_ptr error) noexcept;
}  // namespace detail

// A handle to a detached coroutine started on the current thread, with its own CancelToken.
// The body is a callable taking the token and returning QCoro::Task<>; it is kept in the task's
// coroutine frame, so a lambda's captures live as long as the body runs. The body starts on the
// next event-loop turn, after the caller has stored the handle (cancelled before then, it still
// runs and sees its token cancelled). A CancellationError ends it
// quietly; any other exception is logged with the label and goes no further. Dropping every
// handle neither cancels nor stops the task. Copies share one task; use them on the thread that
// started it. A default-constructed handle is an already finished task.
class AsyncTask {
public:
    AsyncTask();

    // label: a string literal naming the task in log lines. The body gets `token` (a fresh one
    // unless given, such as a child of an owner's token).
    template<typename Body>
        requires std::is_same_v<std::invoke_result_t<Body&, CancelToken>, QCoro::Task<>>
    static AsyncTask start(const char* label, Body body, CancelToken token = CancelToken())
    {
        AsyncTask task(label, std::move(token));
        run(task.m_state, std::move(body), true);
        return task;
    }
    // As start(), but the body runs at once, up to its first wait, before the caller has the
    // handle: a body that ends without waiting has ended when this returns.
    template<typename Body>
        requires std::is_same_v<std::invoke_result_t<Body&, CancelToken>, QCoro::Task<>>
    static AsyncTask startNow(const char* label, Body body, CancelToken token = CancelToken())
    {
        AsyncTask task(label, std::move(token));
        run(task.m_state, std::move(body), false);
        return task;
    }

    void cancel() const;
    bool isFinished() const;
    TaskNotifier* notifier() const;
    // Ends when the task has finished (at once if it has); never throws.
    QCoro::Task<> whenFinished() const;

private:
    struct State;

    AsyncTask(const char* label, CancelToken token);
    static CancelToken tokenOf(const State& state);
    static void finish(State& state, std::exception_ptr error) noexcept;

    template<typename Body>
    static QCoro::Task<> run(std::shared_ptr<State> state, Body body, bool onNextTurn)
    {
        if (onNextTurn)
            co_await yieldNow();
        std::exception_ptr error;
        try {
            co_await body(tokenOf(*state));
        } catch (...) {
            error = std::current_exception();
        }
        finish(*state, error);
    }

    std::shared_ptr<State> m_state;
};
