#include "platform/Pasteboard.h"

Pasteboard::Pasteboard(Sleeper& sleeper)
    : m_sleeper(sleeper)
{
}

Pasteboard::~Pasteboard()
{
    m_pendingClear.cancel();
}

bool Pasteboard::copyConcealed(const QString& text, Sleeper::Seconds after)
{
    m_pendingClear.cancel();
    m_pendingCount.reset();
    if (!setConcealedText(text))
        return false;
    const quint64 count = changeCount();
    m_pendingCount = count;
    // Started at once, so that the sleep has begun before the pasteboard or its sleeper could go;
    // the pasteboard cancels it when it goes.
    m_pendingClear = AsyncTask::startNow("pasteboard clear", [this, count, after](CancelToken token) -> QCoro::Task<> {
        co_await m_sleeper.sleep(after, token);
        token.throwIfCancelled();
        m_pendingCount.reset();
        clearIfUnchanged(count);
    });
    return true;
}

void Pasteboard::clearIfUnchanged(quint64 count)
{
    if (changeCount() == count && owns())
        clear();
}

void Pasteboard::clearPendingCopy()
{
    m_pendingClear.cancel();
    if (const auto count = std::exchange(m_pendingCount, std::nullopt))
        clearIfUnchanged(*count);
}
