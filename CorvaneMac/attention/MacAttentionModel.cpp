// MacAttentionModel: its fields, the inbox read, pairing changes, the inbox actions and the
// derived values the views read.
#include "attention/MacAttentionModel.h"

#include "attention/InboxRules.h"
#include "hub/HubError.h"
#include "hub/HubThreadActionCalls.h"
#include "hub/HubTransportError.h"
#include "hub/ThreadRef.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "threads/HubSideReads.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

bool isOfCard(const InboxThread& thread, const SessionCard& card)
{
    return thread.origin == card.origin && thread.thread == card.thread;
}

// A request can point to the card's thread through its thread or its session field; either counts
// if the origin matches too.
bool namesCard(const MacApprovalRequest& request, const SessionCard& card)
{
    return request.origin == card.origin && (request.thread == card.thread || request.session == card.thread);
}

}  // namespace

// The hub and the clock are kept by reference, so both must outlive the model.
MacAttentionModel::MacAttentionModel(MacHubModel& hub, const Clock& clock, QObject* parent)
    : QObject(parent), m_hub(hub), m_clock(clock)
{
    // A Qt signal carries only new values, so the values the hub model holds now start nothing.
    connect(&hub, &MacHubModel::pairingGenerationChanged, this, &MacAttentionModel::resetForPairing);
    connect(&hub, &MacHubModel::approvalRevisionChanged, this, &MacAttentionModel::approvalRevisionArrived);
    connect(&hub, &MacHubModel::reachableChanged, this, [this](bool reachable) {
        // Only the change to reachable matters here; losing the hub leaves notices alone.
        if (reachable)
            hubAnswered();
    });
}

MacAttentionModel::~MacAttentionModel()
{
    // Cancels the refresh the model started itself, whose token is a child of this one. Refreshes
    // awaited by callers run on their own tokens and rely on the QPointer checks after each wait.
    m_lifetime.cancel();
}

void MacAttentionModel::setNeeds(QList<InboxThread> needs)
{
    // Like the other setters, this signals on every call, even when the value is the same as
    // before.
    m_needs = std::move(needs);
    Q_EMIT needsChanged();
}

void MacAttentionModel::setSnoozed(QList<InboxThread> snoozed)
{
    m_snoozed = std::move(snoozed);
    Q_EMIT snoozedChanged();
}

void MacAttentionModel::setApprovals(QList<MacApprovalRequest> approvals)
{
    m_approvals = std::move(approvals);
    Q_EMIT approvalsChanged();
}

void MacAttentionModel::setLoaded(bool loaded)
{
    m_loaded = loaded;
    Q_EMIT loadedChanged(loaded);
}

void MacAttentionModel::setProblem(std::optional<Problem> problem)
{
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void MacAttentionModel::setActionNotice(std::optional<QString> notice)
{
    // Each new or cleared notice drops the mark, so it can never refer to an older text.
    m_noticeTellsUnreachable = false;
    m_actionNotice = std::move(notice);
    Q_EMIT actionNoticeChanged();
}

void MacAttentionModel::setActionFailure(std::exception_ptr failure, QString text)
{
    // The notice comes first, because setting it resets the mark that the next line sets.
    setActionNotice(std::move(text));
    m_noticeTellsUnreachable = problemFor(failure).kind == Problem::Kind::unreachable;
}

void MacAttentionModel::hubAnswered()
{
    // An answer from the hub disproves only a notice about an unreachable hub; notices about other
    // failures stay.
    if (m_noticeTellsUnreachable)
        setActionNotice(std::nullopt);
}

void MacAttentionModel::resetForPairing()
{
    // Raised before anything is cleared, so a read still waiting for the old pairing finds another
    // number when it resumes and drops its result instead of filling the emptied lists.
    ++m_generation;
    m_subagentThreads.clear();
    m_readAgain = false;
    setNeeds({});
    setSnoozed({});
    setApprovals({});
    setLoaded(false);
    setProblem(std::nullopt);
    setActionNotice(std::nullopt);
}

void MacAttentionModel::approvalRevisionArrived()
{
    if (m_reading)
        m_readAgain = true;  // the running read's request may have gone out before the approval came
    else
        startOwnRefresh();
}

void MacAttentionModel::startOwnRefresh()
{
    // The lambda is no coroutine itself; it passes the guarded pointer to a static one, which
    // keeps its own copy. The task therefore never depends on the lambda's captures or on a living
    // model.
    m_ownRefresh = AsyncTask::start(
        "attention refresh",
        [model = QPointer(this)](CancelToken token) { return refreshOf(model, std::move(token)); },
        m_lifetime.child());
}

QCoro::Task<> MacAttentionModel::refreshOf(QPointer<MacAttentionModel> model, CancelToken token)
{
    // The model can be gone by the time the task runs; then there is nothing to do.
    if (model)
        co_await model->refresh(std::move(token));
}

QCoro::Task<> MacAttentionModel::refresh(CancelToken token)
{
    // One read at a time: a second caller returns at once and does not wait for the first.
    if (m_reading)
        co_return;
    const std::optional<HubClient> client = m_hub.client();
    if (!client)
        co_return;
    // Set before the first wait, so that calls arriving while this one is suspended see it.
    m_reading = true;
    const qint64 generation = m_generation;
    const QPointer guard(this);
    const bool applied = co_await readInbox(*client, generation, token);
    if (!guard)
        co_return;
    // False means the result was stale or cancelled, and approvals are not asked for. An inbox
    // failure that was recorded as a problem counts as applied, so the approvals are still read
    // after it.
    if (applied) {
        co_await refreshApprovals(*client, generation, token);
        if (!guard)
            co_return;
    }
    m_reading = false;
    // The follow-up starts only after m_reading is cleared, since refresh returns at once while it
    // is set. One flag covers any number of revisions: three that arrive during one read lead to
    // one more read.
    if (m_readAgain && generation == m_generation) {
        m_readAgain = false;
        startOwnRefresh();
    }
}

QCoro::Task<bool> MacAttentionModel::readInbox(HubClient client, qint64 generation, CancelToken token)
{
    const QPointer guard(this);
    const PairedOperation<QList<InboxProject>> read = [](HubClient paired, CancelToken inner) {
        return HubSideReads::inbox(std::move(paired), std::move(inner));
    };
    std::exception_ptr failure;
    QList<InboxProject> projects;
    try {
        projects = co_await m_hub.withPairedClient(std::move(client), false, token, read);
    } catch (...) {
        // The exception is carried out of the handler so that the checks on the model come before
        // any use of it.
        failure = std::current_exception();
    }
    if (!guard)
        co_return false;
    if (failure)
        co_return applyInboxFailure(failure, generation, token);
    if (generation != m_generation || token.isCancelled())
        co_return false;
    applyInbox(projects);
    co_return true;
}

bool MacAttentionModel::applyInboxFailure(std::exception_ptr failure, qint64 generation, const CancelToken& token)
{
    // Tested before the cancellation check below, since this answer holds even when the caller has
    // lost interest; a changed pairing still discards it.
    if (hubHttpStatus(failure) == 404) {
        // A hub without an inbox: nothing waits there. The caller's cancellation does not count.
        if (generation != m_generation)
            return false;
        m_subagentThreads.clear();
        setNeeds({});
        setSnoozed({});
        setLoaded(true);
        setProblem(std::nullopt);
        // A 404 is an answer too, so it removes a notice that the hub is unreachable.
        hubAnswered();
        return true;
    }
    if (generation != m_generation || token.isCancelled())
        return false;
    // Only the problem is set. The lists and the loaded flag keep their values, so the last inbox
    // read stays available beside the error.
    setProblem(problemFor(failure));
    return true;
}

void MacAttentionModel::applyInbox(const QList<InboxProject>& projects)
{
    QList<InboxThread> agentMade;
    QList<InboxThread> needs;
    QList<InboxThread> snoozed;
    // Flattening first means that replies are judged one by one, whatever their parent's status
    // is.
    for (const InboxThread& thread : flattenInbox(projects)) {
        if (isAgentCreated(thread)) {
            // Agent threads never reach the two lists below. They are kept aside because
            // isHiddenApproval uses them to leave out approvals that belong to them.
            agentMade.append(thread);
            continue;
        }
        if (thread.status == u"needs"_s)
            needs.append(thread);
        // Not an alternative to the test above: a snoozed thread with status "needs" goes into
        // both lists.
        if (thread.snoozed)
            snoozed.append(thread);
    }
    // Stored before the setters signal, because a listener may ask for pendingApprovals at once,
    // and that reads these threads.
    m_subagentThreads = std::move(agentMade);
    setNeeds(std::move(needs));
    setSnoozed(std::move(snoozed));
    setLoaded(true);
    setProblem(std::nullopt);
    hubAnswered();
}

MacAttentionModel::Problem MacAttentionModel::problemFor(std::exception_ptr error)
{
    // Rethrowing is how the stored exception is sorted by type. The pointer must not be null, so
    // callers pass only a failure they have caught.
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        if (hubError.kind() == HubError::Kind::unauthorized)
            return Problem::of(Problem::Kind::unauthorized);
        // For an HTTP failure the hub's own message is used, and an empty one becomes none.
        if (hubError.kind() == HubError::Kind::http)
            return Problem::failed(hubError.message().isEmpty() ? std::nullopt : std::optional(hubError.message()));
        return Problem::failed(hubError.localizedDescription());
    } catch (const HubTransportError&) {
        return Problem::of(Problem::Kind::unreachable);
    } catch (...) {
        return Problem::failed(failureDescription(std::current_exception()));
    }
}

QCoro::Task<> MacAttentionModel::inboxAction(SessionCard card, QString action, QJsonObject extras, CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    if (!client)
        throw HubError::unauthorized();
    const PairedOperation<void> post = [thread = ThreadRef{card.origin, card.thread}, action,
                                        extras](HubClient paired, CancelToken inner) {
        return HubThreadActionCalls::inboxAction(std::move(paired), thread, action, extras, std::move(inner));
    };
    const QPointer guard(this);
    // If the post fails, the exception leaves here and no refresh follows.
    co_await m_hub.withPairedClient(*client, false, token, post);
    if (guard)
        co_await refresh(std::move(token));
}

std::optional<InboxThread> MacAttentionModel::singleNeed() const
{
    // A pending approval also waits for the user, so even a lone thread is then not the single
    // need.
    if (m_needs.size() != 1 || !pendingApprovals().isEmpty())
        return std::nullopt;
    return m_needs.first();
}

bool MacAttentionModel::deliveryReceiptsAdvertised() const
{
    return m_hub.state() && m_hub.state()->delivery_receipts == true;
}

bool MacAttentionModel::needsAttention(const SessionCard& card) const
{
    const auto isNeed = [&](const InboxThread& thread) { return isOfCard(thread, card); };
    const auto names = [&](const MacApprovalRequest& request) { return namesCard(request, card); };
    return std::ranges::any_of(m_needs, isNeed) || std::ranges::any_of(pendingApprovals(), names);
}

std::optional<QString> MacAttentionModel::attentionLabel(const SessionCard& card) const
{
    const auto names = [&](const MacApprovalRequest& request) { return namesCard(request, card); };
    // Approvals are tested first: a card with both a pending approval and a waiting thread is
    // labelled "Approval".
    if (std::ranges::any_of(pendingApprovals(), names))
        return localized("Approval");
    const auto isNeed = [&](const InboxThread& thread) { return isOfCard(thread, card); };
    if (std::ranges::any_of(m_needs, isNeed))
        return localized("Needs you");
    return std::nullopt;
}

std::optional<SessionCard> MacAttentionModel::knownSessionCard(const InboxThread& item) const
{
    for (const SessionCard& card : m_hub.sessions()) {
        if (isOfCard(item, card))
            return card;
    }
    return std::nullopt;
}

SessionCard MacAttentionModel::sessionCard(const InboxThread& item, const QList<SessionCard>& cards) const
{
    // The order is by preference: a session the hub knows now, then a match among the caller's
    // cards, and last a card built from the inbox thread itself, so there is always a result.
    if (std::optional<SessionCard> known = knownSessionCard(item))
        return std::move(*known);
    for (const SessionCard& card : cards) {
        if (isOfCard(item, card))
            return card;
    }
    return cardOfInboxThread(item);
}

QString MacAttentionModel::needsTitle(const InboxThread& item) const
{
    const QString title = item.displayTitle();
    const std::optional<QString> tail = disambiguator(item, m_needs);
    // With the title "Build" and the tail "12345678" this gives "Build · 12345678"; a title that
    // no other need shares stays as it is.
    return tail ? title + u" · "_s + *tail : title;
}

std::optional<QString> MacAttentionModel::distinguisher(const InboxThread& item) const
{
    // Compares across both lists, unlike needsTitle, which looks only at the needs. A thread in
    // both lists appears twice here, but disambiguator skips entries with the item's own id.
    return disambiguator(item, m_needs + m_snoozed);
}
