#include "platform/SignalWait.h"

#include "platform/EventLoopHop.h"

void SignalWait::Race::watch(const QObject* sender, const CancelToken& token)
{
    connections[1] = QObject::connect(sender, &QObject::destroyed, &context,
                                      [this] { decide(End::SenderDestroyed); });
    connections[2] = QObject::connect(token.source(), &CancelSource::cancelled, &context,
                                      [this] { decide(End::Cancelled); });
    // A cancel from another thread may have landed before the connection existed.
    if (token.isCancelled())
        decide(End::Cancelled);
}

void SignalWait::Race::decide(End end)
{
    if (this->end)
        return;
    this->end = end;
    for (const auto& connection : connections)
        QObject::disconnect(connection);
    if (coroutine)
        detail::resumeOnNextTurn(coroutine);
}
