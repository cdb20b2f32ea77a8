// MacAttentionModel: the tool approvals: their refresh after each inbox read, the pending filter
// and the answers.
#include "attention/MacAttentionModel.h"

#include "attention/InboxRules.h"
#include "hub/HubError.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/Clock.h"
#include "threads/AttentionCalls.h"
#include "threads/HubSideReads.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The end is exclusive: a request that expires at 100 is open at 99.9 and closed at 100.
bool isOpenAt(const MacApprovalRequest& request, double now)
{
    return request.state == u"pending"_s && now < double(request.expiresAt);
}

// The hub offers this Mac no approvals.
bool offersNoApprovals(std::exception_ptr failure)
{
    const std::optional<int> status = hubHttpStatus(failure);
    // A failure that carries no HTTP status leaves the optional empty, which equals neither
    // number.
    return status == 403 || status == 404;
}

}  // namespace

QCoro::Task<> MacAttentionModel::refreshApprovals(HubClient client, qint64 generation, CancelToken token)
{
    const QPointer guard(this);
    const PairedOperation<MacApprovalList> read = [](HubClient paired, CancelToken inner) {
        return HubSideReads::approvals(std::move(paired), std::move(inner));
    };
    std::exception_ptr failure;
    std::optional<MacApprovalList> list;
    try {
        list = co_await m_hub.withPairedClient(std::move(client), false, token, read);
    } catch (...) {
        failure = std::current_exception();
    }
    // The model may have been destroyed or paired anew during the wait. The guard must be tested
    // first, because reading m_generation needs a living model.
    if (!guard || generation != m_generation)
        co_return;
    if (failure) {
        if (offersNoApprovals(failure))
            setApprovals({});
        co_return;  // any other failure leaves the approvals as they were
    }
    // A read that succeeds after its caller cancelled changes nothing.
    if (!token.isCancelled())
        applyApprovals(*list);
}

void MacAttentionModel::applyApprovals(const MacApprovalList& list)
{
    QList<MacApprovalRequest> open;
    // With approvals switched off the list stays empty, and setting it clears those shown before.
    if (list.enabled) {
        const double now = m_clock.wallSeconds();
        std::ranges::copy_if(list.requests, std::back_inserter(open),
                             [now](const MacApprovalRequest& request) { return isOpenAt(request, now); });
    }
    setApprovals(std::move(open));
}

bool MacAttentionModel::isHiddenApproval(const MacApprovalRequest& request) const
{
    if (isAgentThreadID(request.thread) || isAgentThreadID(request.session))
        return true;
    // Thread ids are compared only within the same origin. The request may name the agent's thread
    // in either of its two fields.
    return std::ranges::any_of(m_subagentThreads, [&](const InboxThread& thread) {
        return thread.origin == request.origin && (thread.thread == request.thread || thread.thread == request.session);
    });
}

QList<MacApprovalRequest> MacAttentionModel::pendingApprovals() const
{
    const double now = m_clock.wallSeconds();
    QList<MacApprovalRequest> pending;
    for (const MacApprovalRequest& request : m_approvals) {
        // Expiry is tested again at each call, because a stored request can run out between two
        // refreshes.
        if (isOpenAt(request, now) && !isHiddenApproval(request))
            pending.append(request);
    }
    return pending;
}

QCoro::Task<> MacAttentionModel::answerApproval(MacApprovalRequest approval, bool approve, CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    if (!client)
        throw HubError::unauthorized();
    const qint64 generation = m_generation;
    const QPointer guard(this);
    // A failure is thrown on to the caller from here, and the approval then stays in the list.
    co_await m_hub.withPairedClient(*client, false, std::move(token), answerApprovalCall(approval.id, approve));
    if (!guard || generation != m_generation)
        co_return;
    // Copied after the wait, so a refresh that replaced the list meanwhile is respected and only
    // the answered id is taken out.
    QList<MacApprovalRequest> left = m_approvals;
    left.removeIf([&](const MacApprovalRequest& request) { return request.id == approval.id; });
    setApprovals(std::move(left));
}
