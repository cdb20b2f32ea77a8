/*
 * Scripts the hub for tests of listening: setListening is served, while the other requests fail
 * the test and throw. Each setListening call is recorded and paired with its failure at once, then
 * answer() finishes it, either soon or after release(). The hub and its running calls share one
 * State, so a call can still be resumed while the hub is being destroyed.
 */
#include "support/FakeTalkHub.h"

#include "hub/HubError.h"
#include "platform/AsyncTask.h"
#include "platform/EventLoopHop.h"
#include "platform/SignalWait.h"

#include <gtest/gtest.h>

struct FakeTalkHub::State {
    QList<ListeningCall> listening;
    // One entry is used up per setListening call, oldest first.
    std::deque<std::exception_ptr> failures;
    bool holding = false;
    bool closed = false;
    int waiting = 0;
    TaskNotifier gate;  // finished(): the calls held so far may go on
};

FakeTalkHub::FakeTalkHub(Pairing pairing) : m_pairing(std::move(pairing)), m_state(std::make_shared<State>())
{
}

FakeTalkHub::~FakeTalkHub()
{
    // Set before the gate opens, because the calls it resumes read the flag to tell the hub's end
    // from a release().
    m_state->closed = true;
    Q_EMIT m_state->gate.finished();
}

// Not a coroutine itself, so the record and the failure are settled in call order, whatever order
// the answers come in. After one failNext(), the first of two calls throws and the second returns
// an empty result.
QCoro::Task<std::optional<bool>> FakeTalkHub::setListening(bool on, std::optional<SessionCard> answered,
                                                           CancelToken token)
{
    m_state->listening.append({on, std::move(answered)});
    std::exception_ptr failure;
    if (!m_state->failures.empty()) {
        failure = m_state->failures.front();
        m_state->failures.pop_front();
    }
    return answer(m_state, failure, std::move(token));
}

// Takes the state by value so that the coroutine's frame keeps it alive without the hub.
QCoro::Task<std::optional<bool>> FakeTalkHub::answer(std::shared_ptr<State> state, std::exception_ptr failure,
                                                     CancelToken token)
{
    // Read once, as the call starts: a later hold() does not stop a call that has passed this
    // point.
    if (state->holding) {
        ++state->waiting;
        const SignalWait::End end = co_await SignalWait(&state->gate, &TaskNotifier::finished, token);
        // Counted down before the throw, so waiting() is also right after a cancelled call.
        --state->waiting;
        if (end != SignalWait::End::Emitted || state->closed)
            throw CancellationError();
    } else {
        co_await yieldNow();
    }
    // Cancellation wins over a queued failure, which is used up all the same.
    token.throwIfCancelled();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::nullopt;
}

const QList<FakeTalkHub::ListeningCall>& FakeTalkHub::listening() const
{
    return m_state->listening;
}

void FakeTalkHub::failNext(std::exception_ptr failure)
{
    m_state->failures.push_back(std::move(failure));
}

void FakeTalkHub::hold()
{
    m_state->holding = true;
}

void FakeTalkHub::release()
{
    // Cleared before the gate opens, so a new call made by a resumed one is not held again.
    m_state->holding = false;
    Q_EMIT m_state->gate.finished();
}

int FakeTalkHub::waiting() const
{
    return m_state->waiting;
}

// ADD_FAILURE marks the test as failed without ending it; the throw then gives the caller an
// ordinary hub error, as there is no Result to return. The template can stay in this file because
// its uses are here.
template <typename Result>
QCoro::Task<Result> FakeTalkHub::unserved(QString call)
{
    ADD_FAILURE() << "FakeTalkHub does not serve " << call.toStdString();
    co_await yieldNow();
    throw HubError::badResponse();
}

// This and the requests below ignore their arguments and pass their own name to unserved(), so the
// test's output tells which one was called.
QCoro::Task<MacCaptureOutcome> FakeTalkHub::sendUtterance(QByteArray, std::shared_ptr<MacDeliveryKey>, bool,
                                                          std::optional<bool>, std::optional<ThreadRef>, CancelToken)
{
    return unserved<MacCaptureOutcome>(QStringLiteral("sendUtterance"));
}

QCoro::Task<MacCaptureOutcome> FakeTalkHub::route(QString, bool, std::optional<QString>, std::optional<bool>,
                                                  std::optional<ThreadRef>, CancelToken)
{
    return unserved<MacCaptureOutcome>(QStringLiteral("route"));
}

QCoro::Task<MacThreadDictationResult> FakeTalkHub::dictate(QByteArray, ThreadRef, std::optional<QString>,
                                                           std::shared_ptr<MacDeliveryKey>, CancelToken)
{
    return unserved<MacThreadDictationResult>(QStringLiteral("dictate"));
}

QCoro::Task<MacTellResult> FakeTalkHub::tell(SessionCard, QString, std::optional<QString>, QString, bool,
                                             std::shared_ptr<MacDeliveryKey>, bool, CancelToken)
{
    return unserved<MacTellResult>(QStringLiteral("tell"));
}

QCoro::Task<MacCardAnswerResult> FakeTalkHub::answerCard(HeldCardAnswer, std::shared_ptr<MacDeliveryKey>, bool,
                                                         CancelToken)
{
    return unserved<MacCardAnswerResult>(QStringLiteral("answerCard"));
}

QCoro::Task<MacCaptureOutcome> FakeTalkHub::recoverOutcome(std::shared_ptr<MacDeliveryKey>, bool, CancelToken)
{
    return unserved<MacCaptureOutcome>(QStringLiteral("recoverOutcome"));
}
