#include "attentionviews/detail/AnswerFlow.h"

#include "attention/MacAttentionModel.h"
#include "hub/DisplayText.h"
#include "live/HubFailureKind.h"
#include "platform/CancelToken.h"

QCoro::Task<> AnswerFlow::run(AnswerFlow flow)
{
    if (flow.clearsNoticeFirst)
        flow.setNotice(std::nullopt);
    std::optional<QString> notice;
    try {
        notice = co_await flow.send();
    } catch (const CancellationError&) {
        co_return;  // the pairing changed meanwhile: the models have started over
    } catch (...) {
        notice = sanitizedTerminalText(failureDescription(std::current_exception()));
    }
    if (notice) {
        flow.setNotice(std::move(notice));
        co_return;
    }
    if (flow.refreshed)
        co_await flow.refreshed->refresh();
}
