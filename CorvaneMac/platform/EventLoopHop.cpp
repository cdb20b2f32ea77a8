#include "platform/EventLoopHop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

void detail::resumeOnNextTurn(std::coroutine_handle<> coroutine)
{
    // A zero single shot is a posted call in this thread; Qt delivers calls posted while it sends
    // posted events only on the following pass, so this never starves timers or sockets.
    QTimer::singleShot(0, [coroutine] { coroutine.resume(); });
}

bool EventLoopHop::await_ready() const noexcept
{
    return m_target && m_target->thread() == QThread::currentThread();
}

void EventLoopHop::await_suspend(std::coroutine_handle<> coroutine) const
{
    if (m_target)
        QMetaObject::invokeMethod(m_target, [coroutine] { coroutine.resume(); }, Qt::QueuedConnection);
    else
        detail::resumeOnNextTurn(coroutine);
}

EventLoopHop yieldNow()
{
    return EventLoopHop(nullptr);
}

EventLoopHop toMainThread()
{
    return EventLoopHop(QCoreApplication::instance());
}
