// MacThreadModel: reading the thread, and the side data read along with each applied reply.
#include "threads/MacThreadModel.h"

#include "hub/HubRecordReads.h"
#include "live/MacHubModel.h"
#include "platform/Clock.h"
#include "platform/TaskGroup.h"
#include "threads/HubSideReads.h"
#include "threads/ThreadMessages.h"
#include "threads/ThreadSideData.h"
#include "threads/detail/FailureKinds.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each side read leaves its result in the shared record, or nothing when it fails: a side read's
// failure is never shown, and the field it feeds keeps its value.
QCoro::Task<> readDetail(HubClient client, SessionCard card, std::shared_ptr<ThreadSideResults> results,
                         CancelToken token)
{
    // The result is stored only once the await succeeds, so a throw, cancellation included, leaves
    // the field unset and the other reads carry on.
    try {
        results->detail = co_await HubSideReads::z5Detail(std::move(client), card.origin, card.thread, token);
    } catch (...) {
    }
}

QCoro::Task<> readQuestions(HubClient client, SessionCard card, std::shared_ptr<ThreadSideResults> results,
                            CancelToken token)
{
    try {
        results->questions = co_await HubSideReads::z5Questions(std::move(client), card.origin, card.thread, token);
    } catch (...) {
    }
}

QCoro::Task<> readCards(HubClient client, SessionCard card, QDateTime now, std::shared_ptr<ThreadSideResults> results,
                        CancelToken token)
{
    try {
        results->cards = co_await HubSideReads::richCards(std::move(client), card.origin, card.thread, now, token);
    } catch (...) {
    }
}

QCoro::Task<> readApprovals(HubClient client, std::shared_ptr<ThreadSideResults> results, CancelToken token)
{
    try {
        results->approvals = co_await HubSideReads::approvals(std::move(client), token);
    } catch (...) {
    }
}

}  // namespace

// Decides whether a result may still be applied after a wait: the hub must exist, its pairing must
// match and the model must still show the same card.
bool MacThreadModel::stillReads(qint64 generation, const QString& key) const
{
    return m_hub && m_hub->pairingGeneration() == generation && m_card.id() == key;
}

// Stamps the time of failed and discarded reads too, not just of applied ones.
void MacThreadModel::endRead()
{
    m_reading = false;
    m_lastRead = m_clock.uptime();
}

// One read runs at a time: m_reading stays set through the side data too, so a load called
// meanwhile returns at once. The returns after that point call endRead unless the model is gone;
// without it, later loads would be turned away.
QCoro::Task<> MacThreadModel::load(CancelToken token)
{
    const std::optional<HubClient> client = m_hub ? m_hub->client() : std::nullopt;
    if (!m_card.readable || m_reading || !client || m_hub->pairingGeneration() != m_bornGeneration)
        co_return;
    const qint64 generation = m_bornGeneration;
    const QString key = m_card.id();
    m_reading = true;
    const QPointer<MacThreadModel> guard(this);
    // Named: a lambda that owns captures must not stand in the awaiting expression.
    PairedOperation<ThreadReply> read = [origin = m_card.origin, thread = m_card.thread](HubClient paired,
                                                                                         CancelToken inner) {
        return HubRecordReads::thread(paired, origin, thread, MessageLimit, true, true, inner);
    };
    std::optional<ThreadReply> reply;
    std::exception_ptr failure;
    try {
        reply = co_await m_hub->withPairedClient<ThreadReply>(*client, false, token, std::move(read));
    } catch (...) {
        // Only stored here, because the model and the card must be checked before a failure may be
        // shown.
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (!stillReads(generation, key)) {
        endRead();
        co_return;
    }
    if (!reply) {
        // A read cancelled because the thread was left or the pairing moved says nothing about
        // the thread itself.
        if (!isCancellation(failure))
            setProblem(problemFromError(failure));
        endRead();
        co_return;
    }
    applyReply(*reply);
    // The main reply is already applied, so slow side reads do not hold back the messages. The
    // card is read after applyReply, which may have replaced it.
    co_await loadSideData(*client, m_card, reply->delegates, token);
    if (guard)
        endRead();
}

void MacThreadModel::applyReply(const ThreadReply& reply)
{
    if (reply.session && reply.session->id() == m_card.id()) {
        setCard(*reply.session);
        setIsArchived(reply.session->archived);
        if (reply.session->pinned)
            setIsPinned(true);  // only the thread's own actions unpin it
    }
    // Must follow setCard: when the reply has no status of its own, the card's status is used, and
    // that has to come from the fresh card.
    setStatus(reply.status ? reply.status : m_card.status);
    setMessages(threadMessages(reply.messages));
    setLoaded(true);
    setProblem(std::nullopt);
    reconcilePending();
}

// Clears just the gone problem up front; another problem stays until load applies a reply or meets
// a new failure.
QCoro::Task<> MacThreadModel::retry(CancelToken token)
{
    if (m_problem && m_problem->kind == Problem::Kind::gone)
        setProblem(std::nullopt);
    co_await load(std::move(token));
}

// Side data.

QCoro::Task<> MacThreadModel::loadSideData(HubClient client, SessionCard card, QList<ThreadDelegate> delegates,
                                           CancelToken token)
{
    if (!m_hub || m_hub->pairingGeneration() != m_bornGeneration)
        co_return;
    const qint64 generation = m_bornGeneration;
    const bool z5 = isZ5Thread(card);
    // Shared so that each reader keeps the record alive for itself; the readers write to different
    // fields.
    auto results = std::make_shared<ThreadSideResults>();
    const QPointer<MacThreadModel> guard(this);
    {
        // The four reads run at once; nothing is applied before all have ended.
        TaskGroup<void> group(token);
        if (z5) {
            group.add([client, card, results](CancelToken inner) { return readDetail(client, card, results, inner); });
            group.add([client, card, results](CancelToken inner) { return readQuestions(client, card, results, inner); });
        }
        if (!isEncodedThread(card)) {
            group.add([client, card, results, now = m_clock.wallTime()](CancelToken inner) {
                return readCards(client, card, now, results, inner);
            });
        }
        group.add([client, results](CancelToken inner) { return readApprovals(client, results, inner); });
        co_await group.all();
    }
    if (guard)
        applySideData(*results, card, delegates, generation);
}

void MacThreadModel::applySideData(const ThreadSideResults& results, const SessionCard& card,
                                   const QList<ThreadDelegate>& delegates, qint64 generation)
{
    if (!stillReads(generation, card.id()))
        return;
    // The outer optional is empty when the read failed or was not made, the inner one when the
    // read brought no detail; in both cases the status and archive flag stay as they are.
    if (results.detail && *results.detail) {
        const Z5Detail& detail = **results.detail;
        if (detail.origin == card.origin && detail.thread == card.thread) {
            setZ5Detail(detail);
            if (detail.status && !detail.status->isEmpty())
                setStatus(detail.status);
            // The offered action tells the state: a thread that can be unarchived is archived.
            // With both offered, unarchive wins; with neither, the flag is left alone.
            if (detail.actions && detail.actions->contains(u"unarchive"_s))
                setIsArchived(true);
            else if (detail.actions && detail.actions->contains(u"archive"_s))
                setIsArchived(false);
        }
    }
    // A finished read replaces the questions, with an empty list if it brought none. A failed read
    // on a z5 thread keeps the old ones, and other threads have theirs cleared.
    if (results.questions)
        setZ5Questions(*results.questions ? (*results.questions)->requests : QList<Z5Questions::Request>());
    else if (!isZ5Thread(card))
        setZ5Questions({});
    if (results.cards) {
        setRichCards(results.cards->cards);
        setPendingAsk(results.cards->ask);
    }
    if (results.approvals)
        setPendingApprovals(approvalsOfThread(*results.approvals, card, m_clock.wallSeconds()));
    // Comes last because it merges with m_z5Detail, which the steps above may have renewed; after
    // a failed detail read the earlier detail is used.
    setDelegates(mergedDelegates(delegates, m_z5Detail));
}
