#pragma once

#include <coroutine>

class QObject;

namespace detail {
// Resumes the coroutine from the next turn of the current thread's event loop.
void resumeOnNextTurn(std::coroutine_handle<> coroutine);
}  // namespace detail

// An awaitable that resumes the awaiting coroutine from the event loop of another turn or thread,
// never from inside the caller's stack. Obtain one from yieldNow() or toMainThread().
class EventLoopHop {
public:
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> coroutine) const;
    void await_resume() const noexcept {}

private:
    friend EventLoopHop yieldNow();
    friend EventLoopHop toMainThread();
    explicit EventLoopHop(QObject* target)
        : m_target(target)
    {
    }

    QObject* m_target;  // null: the current thread's next turn
};

// Resumes on the next turn of the current thread's event loop, after everything already posted.
[[nodiscard]] EventLoopHop yieldNow();
// Resumes on the main thread's event loop; does not suspend when already there.
[[nodiscard]] EventLoopHop toMainThread();
