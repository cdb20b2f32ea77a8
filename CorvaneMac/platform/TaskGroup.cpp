#include "platform/TaskGroup.h"

#include "platform/SignalWait.h"

detail::TaskGroupCore::TaskGroupCore(const CancelToken& parent)
    : token(parent.child())
{
}

void detail::TaskGroupCore::childEnded(std::size_t index)
{
    --running;
    ended.push_back(index);
    Q_EMIT notifier.finished();
}

QCoro::Task<> detail::TaskGroupCore::nextEnd()
{
    if (running > 0)
        co_await SignalWait(&notifier, &TaskNotifier::finished, CancelToken());
}
