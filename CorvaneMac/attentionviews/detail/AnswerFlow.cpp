/*
 * Carries one answer from sending to its visible result: a notice, or a refresh of the attention
 * model. Exceptions become notices too, so both kinds of failure leave by the same path.
 */
#include "attentionviews/detail/AnswerFlow.h"

#include "attention/MacAttentionModel.h"
#include "hub/DisplayText.h"
#include "live/HubFailureKind.h"
#include "platform/CancelToken.h"

// The flow is taken by value, so its functions live in the coroutine's frame until the last wait
// ends.
QCoro::Task<> AnswerFlow::run(AnswerFlow flow)
{
    if (flow.clearsNoticeFirst)
        flow.setNotice(std::nullopt, nullptr);
    std::optional<QString> notice;
    std::exception_ptr failure;
    try {
        notice = co_await flow.send();
    } catch (const CancellationError&) {
        co_return;  // the pairing changed meanwhile: the models have started over
    } catch (...) {
        failure = std::current_exception();
        notice = sanitizedTerminalText(failureDescription(failure));
    }
    if (notice) {
        flow.setNotice(std::move(notice), failure);
        co_return;
    }
    if (flow.refreshed)
        co_await flow.refreshed->refresh();
}

AnswerFlow::NoticeSetter AnswerFlow::noticeOf(QPointer<MacAttentionModel> model)
{
    return [model](std::optional<QString> notice, std::exception_ptr failure) {
        if (!model)
            return;
        // An outcome without an exception, or a cleared notice, takes the plain setter.
        if (failure && notice)
            model->setActionFailure(failure, std::move(*notice));
        else
            model->setActionNotice(std::move(notice));
    };
}
