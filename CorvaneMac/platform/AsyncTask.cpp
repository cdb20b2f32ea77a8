#include "platform/AsyncTask.h"

#include "platform/Logging.h"
#include "platform/SignalWait.h"
#include "platform/TaskShutdown.h"

struct AsyncTask::State {
    State(const char* label, CancelToken token)
        : label(label)
        , token(std::move(token))
    {
    }

    const char* label;
    CancelToken token;
    TaskNotifier notifier;
    bool finished = false;
    std::uint64_t shutdownNumber = 0;  // its entry among the tasks shutdown waits for
};

void detail::logTaskFailure(const char* label, std::exception_ptr error) noexcept
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
    } catch (const std::exception& failure) {
        qCWarning(lcTask, "%s failed: %s", label, failure.what());
    } catch (...) {
        qCWarning(lcTask, "%s failed with an unknown exception", label);
    }
}

AsyncTask::AsyncTask()
    : m_state(std::make_shared<State>("finished task", CancelToken()))
{
    m_state->finished = true;
}

AsyncTask::AsyncTask(const char* label, CancelToken token)
    : m_state(std::make_shared<State>(label, std::move(token)))
{
    m_state->shutdownNumber = TaskShutdown::detail::taskStarted(m_state->token);
}

CancelToken AsyncTask::tokenOf(const State& state)
{
    return state.token;
}

void AsyncTask::finish(State& state, std::exception_ptr error) noexcept
{
    if (error)
        detail::logTaskFailure(state.label, error);
    state.finished = true;
    TaskShutdown::detail::taskFinished(state.shutdownNumber);
    Q_EMIT state.notifier.finished();
}

void AsyncTask::cancel() const
{
    m_state->token.cancel();
}

bool AsyncTask::isFinished() const
{
    return m_state->finished;
}

TaskNotifier* AsyncTask::notifier() const
{
    return &m_state->notifier;
}

QCoro::Task<> AsyncTask::whenFinished() const
{
    const std::shared_ptr<State> state = m_state;
    if (!state->finished)
        co_await SignalWait(&state->notifier, &TaskNotifier::finished, CancelToken());
}
