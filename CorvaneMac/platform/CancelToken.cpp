#include "platform/CancelToken.h"

#include <QThread>

#include <atomic>

namespace {

// The last copy of a token may go away on a worker thread; the source must die in its own thread.
struct SourceDeleter {
    void operator()(CancelSource* source) const
    {
        if (source->thread() == QThread::currentThread())
            delete source;
        else
            source->deleteLater();
    }
};

}  // namespace

struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    std::shared_ptr<const State> parent;
    std::unique_ptr<CancelSource, SourceDeleter> source{new CancelSource};

    void cancel()
    {
        if (!cancelled.exchange(true))
            Q_EMIT source->cancelled();
    }
};

const char* CancellationError::what() const noexcept
{
    return "cancelled";
}

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

void CancelToken::cancel() const
{
    m_state->cancel();
}

bool CancelToken::isCancelled() const
{
    for (const State* state = m_state.get(); state; state = state->parent.get()) {
        if (state->cancelled.load())
            return true;
    }
    return false;
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancelSource* CancelToken::source() const
{
    return m_state->source.get();
}

CancelToken CancelToken::child() const
{
    CancelToken child;
    child.m_state->parent = m_state;
    const std::weak_ptr<State> relay = child.m_state;
    QObject::connect(
        source(), &CancelSource::cancelled, child.source(),
        [relay] {
            if (const auto state = relay.lock())
                state->cancel();
        },
        Qt::DirectConnection);
    if (isCancelled())
        child.cancel();
    return child;
}
