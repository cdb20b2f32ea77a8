#pragma once

#include "platform/AsyncTask.h"
#include "platform/SignalWait.h"
#include "support/WaitUntil.h"
#include "update/UpdateAvailability.h"

#include <memory>
#include <vector>

// An update feed that answers only when the test says, and records what it was asked. Its fetcher
// may outlive it: a fetch still waiting then ends as cancelled.
class FakeUpdateFeed {
public:
    struct Call {
        QUrl feed;
        UpdatePlatform platform;
        std::optional<UpdateFeedResult> result;
        std::optional<UpdateFeedError> error;
        bool cancelled = false;
    };

    UpdateAvailability::Fetcher fetcher()
    {
        return [calls = m_calls, released = m_released](QUrl feed, UpdatePlatform platform, CancelToken token) {
            auto call = std::make_shared<Call>(Call{std::move(feed), platform, {}, {}, false});
            calls->push_back(call);
            return wait(call, released, std::move(token));
        };
    }

    const std::vector<std::shared_ptr<Call>>& calls() const { return *m_calls; }

    void answer(std::size_t call, UpdateFeedResult result)
    {
        m_calls->at(call)->result = std::move(result);
        Q_EMIT m_released->finished();
    }
    void fail(std::size_t call, UpdateFeedError error)
    {
        m_calls->at(call)->error = error;
        Q_EMIT m_released->finished();
    }

    // Runs a check of the checker to its end with this answer.
    bool settle(UpdateAvailability& updates, bool manual, const UpdateFeedResult& result)
    {
        const std::size_t index = calls().size();
        updates.check(manual);
        if (!waitUntil([&] { return calls().size() == index + 1; }))
            return false;
        answer(index, result);
        return waitUntil([&] { return !updates.hasTask(); });
    }

private:
    static QCoro::Task<UpdateFeedResult> wait(std::shared_ptr<Call> call, std::shared_ptr<TaskNotifier> released,
                                              CancelToken token)
    {
        while (!call->result && !call->error) {
            const SignalWait::End end = co_await SignalWait(released.get(), &TaskNotifier::finished, token);
            if (end != SignalWait::End::Emitted) {
                call->cancelled = true;
                throw CancellationError();
            }
        }
        if (call->error)
            throw *call->error;
        co_return *call->result;
    }

    std::shared_ptr<std::vector<std::shared_ptr<Call>>> m_calls = std::make_shared<std::vector<std::shared_ptr<Call>>>();
    std::shared_ptr<TaskNotifier> m_released = std::make_shared<TaskNotifier>();
};
