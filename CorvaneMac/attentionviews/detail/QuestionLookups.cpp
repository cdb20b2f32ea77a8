#include "attentionviews/detail/QuestionLookups.h"

#include "platform/SignalWait.h"

#include <algorithm>

QuestionLookups::QuestionLookups(int turns, QObject* parent)
    : QObject(parent)
    , m_turns(std::max(1, turns))
{
}

QCoro::Task<> QuestionLookups::take(CancelToken token)
{
    token.throwIfCancelled();
    if (m_taken < m_turns && m_waiting.empty()) {
        ++m_taken;
        co_return;
    }
    const auto waiter = std::make_shared<Waiter>();
    m_waiting.push_back(waiter);
    const QPointer guard(this);
    const SignalWait::End end = co_await SignalWait(&waiter->handed, &TaskNotifier::finished, token);
    if (end == SignalWait::End::Emitted)
        co_return;  // the turn was handed over
    if (waiter->granted) {
        // Handed over just as the token was cancelled: the turn goes on to the next.
        if (guard)
            giveBack();
    } else if (guard) {
        std::erase(m_waiting, waiter);
    }
    throw CancellationError();
}

void QuestionLookups::giveBack()
{
    if (m_waiting.empty()) {
        m_taken = std::max(0, m_taken - 1);
        return;
    }
    // The turn passes straight to the first waiter, so nobody can slip in between.
    const std::shared_ptr<Waiter> next = m_waiting.front();
    m_waiting.pop_front();
    next->granted = true;
    Q_EMIT next->handed.finished();
}

QuestionLookupTurn::~QuestionLookupTurn()
{
    if (m_lookups)
        m_lookups->giveBack();
}
