/*
 * Reads thread history from the hub and turns each answer into rows, a not-offered state or an
 * error. A one-machine load runs fetchMachinePage, which hands its answer to applyMachinePage or
 * applyMachineFailure; an all-machines load runs fetchAllOrigins, which reads through fetchOrigin,
 * passes the results one by one to tallyOrigin and publishes in applyAllOrigins. Both note the
 * request number, generation and filter before they first wait, and compare them again before
 * applying anything. The per-machine cursors carry over from one all-machines load to the next, so
 * a next page continues where each machine's last one ended.
 */
#include "threads/MacThreadHistoryModel.h"

#include "hub/HubError.h"
#include "hub/HubRecordReads.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "platform/TaskGroup.h"
#include "threads/HistoryErrorText.h"
#include "threads/ThreadHistoryRows.h"
#include "threads/detail/FailureKinds.h"

#include <QPointer>

#include <utility>

// The page loads of the thread history: one machine's pages, and all machines' read together.

QCoro::Task<> MacThreadHistoryModel::fetchMachinePage(std::optional<QString> cursor, bool append, CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    // The scope check also makes the read of m_scope.machine below valid. Leaving before a request
    // number is taken keeps a load already running the newest one.
    if (!client || m_scope.isAll())
        co_return;
    // Makes earlier page loads stale: with request 7 still waiting, this load becomes 8 and the
    // answer to 7 is dropped.
    const qint64 request = ++m_requestID;
    const qint64 generation = m_generation;
    const QString origin = *m_scope.machine;
    const ArchiveFilter filter = m_filter;
    setLoadingMore(append);
    setLoading(!append);
    // The model can be destroyed during the wait, so this is tested before any member is touched
    // again.
    const QPointer<MacThreadHistoryModel> guard(this);
    // Named, not a temporary of the awaiting expression: the compiler mishandles those.
    PairedOperation<ThreadsPage> read = [origin, archived = rawValue(filter), cursor](HubClient paired,
                                                                                       CancelToken inner) {
        return HubRecordReads::threads(paired, origin, archived, PageSize, cursor, inner);
    };
    std::optional<ThreadsPage> page;
    std::exception_ptr failure;
    try {
        page = co_await m_hub.withPairedClient<ThreadsPage>(*client, false, token, std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (isCurrent(generation, request) && m_scope == Scope::of(origin) && m_filter == filter) {
        // A page that arrived is applied even if the token was cancelled meanwhile; cancellation
        // only silences a failure.
        if (page)
            applyMachinePage(*page, origin, append);
        else if (!token.isCancelled() && !isCancellation(failure))
            applyMachineFailure(failure, append);
    }
    // Also reached when the answer was dropped, or the busy flag raised above would stay up with
    // no newer load to lower it.
    endPageLoad(request);
}

void MacThreadHistoryModel::applyMachinePage(const ThreadsPage& page, const QString& origin, bool append)
{
    // Set before the scope check, because even a mismatched answer shows that the hub handles
    // history requests.
    setSupported(true);
    if (page.origin != origin || page.archived != rawValue(m_filter)) {
        showFailure(localized("The hub answered for the wrong scope."), append);
        return;
    }
    const std::optional<MachineInfo> machine = machineNamed(page.origin);
    const double at = now();
    // A next page is joined to the rows already shown before repeats are removed, since a thread
    // can turn up in both.
    QList<SessionCard> cards = append ? m_rows : QList<SessionCard>();
    for (const ThreadsPage::Row& row : page.threads)
        cards.append(historyCard(row, page.origin, machine, at));
    showRows(withoutRepeatedThreads(cards), page.nextCursor, page.hasMore && page.nextCursor.has_value());
}

// Not-found shows the not-offered state even when a next page was asked for; the all-machines load
// does so only for a first page.
void MacThreadHistoryModel::applyMachineFailure(std::exception_ptr failure, bool append)
{
    if (isNotFound(failure))
        showNotOffered();  // this machine keeps no history
    else
        showFailure(historyErrorText(failure), append);
}

// All machines.

QCoro::Task<MacThreadHistoryModel::OriginResult> MacThreadHistoryModel::fetchOrigin(HubClient client,
                                                                                     MachineInfo machine,
                                                                                     QString archived,
                                                                                     std::optional<QString> cursor,
                                                                                     CancelToken token)
{
    // Works only on its by-value arguments and never on the model, so it can finish after the
    // model is gone.
    OriginResult result{machine, std::nullopt, nullptr};
    try {
        result.page = co_await HubRecordReads::threads(client, machine.origin, archived, PageSize, cursor, token);
    } catch (...) {
        // The failure travels inside the result, so one machine's error leaves the other machines'
        // pages usable.
        result.failure = std::current_exception();
    }
    co_return result;
}

QCoro::Task<> MacThreadHistoryModel::fetchAllOrigins(QSet<QString> origins, bool append, CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    if (!client)
        co_return;
    QList<MachineInfo> targets;
    for (const MachineInfo& machine : std::as_const(m_machines)) {
        if (origins.contains(machine.origin))
            targets.append(machine);
    }
    // With no known machine to ask, a first page settles at once as an empty, loaded list, while a
    // next page leaves everything as it was.
    if (targets.isEmpty()) {
        if (!append) {
            setRows({});
            setLoaded(true);
            setHasMore(false);
        }
        co_return;
    }
    const qint64 request = ++m_requestID;
    const qint64 generation = m_generation;
    const ArchiveFilter filter = m_filter;
    // A first page ignores stored cursors. For a next page, a machine with a cursor continues from
    // it, and one without is asked as for a first page.
    const QHash<QString, QString> cursors = append ? m_cursorsByOrigin : QHash<QString, QString>();
    setLoadingMore(append);
    setLoading(!append);
    const QPointer<MacThreadHistoryModel> guard(this);

    // Every machine is asked at once; the answers are handled in the order they came.
    TaskGroup<OriginResult> group(token);
    for (const MachineInfo& target : std::as_const(targets)) {
        group.add([client = *client, target, archived = rawValue(filter),
                   cursor = cursors.contains(target.origin) ? std::optional(cursors.value(target.origin))
                                                            : std::nullopt](CancelToken inner) {
            return fetchOrigin(client, target, archived, cursor, inner);
        });
    }
    // All answers are gathered before any is handled, so one staleness check covers them and the
    // tally runs without waiting in between.
    QList<OriginResult> results;
    for (;;) {
        std::optional<OriginResult> result = co_await group.next();
        if (!result)
            break;
        results.append(std::move(*result));
    }
    if (!guard)
        co_return;
    // Unlike the one-machine load, cancellation drops even the pages that arrived; reads it cut
    // short would otherwise be counted as failures of their machines.
    const bool stale = !isCurrent(generation, request) || !m_scope.isAll() || m_filter != filter
        || token.isCancelled();
    if (stale) {
        endPageLoad(request);
        co_return;
    }
    // Cleared only once the answer is known to be current, so a dropped first-page load leaves
    // these tables untouched.
    if (!append) {
        m_cursorsByOrigin.clear();
        m_hasMoreByOrigin.clear();
        m_failedOriginsForLoadMore.clear();
    }
    MergeTally tally;
    tally.now = now();
    for (const OriginResult& result : std::as_const(results)) {
        if (!tallyOrigin(result, append, *client, tally)) {
            endPageLoad(request);
            co_return;
        }
    }
    applyAllOrigins(std::move(tally), append);
    endPageLoad(request);
}

bool MacThreadHistoryModel::tallyOrigin(const OriginResult& result, bool append, const HubClient& client,
                                        MergeTally& tally)
{
    const QString& origin = result.machine.origin;
    if (!result.page) {
        if (isPairingRejection(result.failure)) {
            // A refused token ends this load; the hub model checks the token, and a rejection resets the history.
            m_hub.rejectPairing(client.pairing());
            return false;
        }
        // One failure of another kind is enough to rule out the not-offered state: two machines
        // without history and one that timed out give an error.
        if (!isNotFound(result.failure))
            tally.allNotFound = false;
        if (!tally.firstError)
            tally.firstError = result.failure;
        // The machine's cursor stays in place, so asking it again repeats the page that failed.
        if (append)
            m_failedOriginsForLoadMore.insert(origin);
        return true;
    }
    tally.allNotFound = false;
    const ThreadsPage& page = *result.page;
    if (page.origin != origin || page.archived != rawValue(m_filter)) {
        if (!tally.firstError)
            tally.firstError = std::make_exception_ptr(HubError::badResponse());
        if (append)
            m_failedOriginsForLoadMore.insert(origin);
        return true;
    }
    ++tally.successes;
    for (const ThreadsPage::Row& row : page.threads)
        tally.cards.append(historyCard(row, origin, result.machine, tally.now));
    // Cursor and has-more mark are set and dropped together, so a marked machine has a cursor to
    // continue from.
    if (page.hasMore && page.nextCursor) {
        m_cursorsByOrigin.insert(origin, *page.nextCursor);
        m_hasMoreByOrigin.insert(origin);
    } else {
        m_cursorsByOrigin.remove(origin);
        m_hasMoreByOrigin.remove(origin);
    }
    m_failedOriginsForLoadMore.remove(origin);
    return true;
}

void MacThreadHistoryModel::applyAllOrigins(MergeTally tally, bool append)
{
    // One readable machine is enough: if two of three answer and one fails, the rows of the two
    // are shown without an error.
    if (tally.successes > 0) {
        setSupported(true);
        // The shown rows are sorted again together with the new ones, because one machine's next
        // page can hold threads that belong between another machine's rows.
        QList<SessionCard> cards = withoutRepeatedThreads(append ? m_rows + tally.cards : tally.cards);
        sortByHistoryOrder(cards, tally.now);
        showRows(std::move(cards), std::nullopt, !m_hasMoreByOrigin.isEmpty());
    } else if (tally.allNotFound && !append) {
        showNotOffered();  // no machine keeps a history
    } else {
        // Machines that failed a next page are still marked here, so more can be asked for after
        // the error.
        setHasMore(!m_hasMoreByOrigin.isEmpty());
        showFailure(tally.firstError ? historyErrorText(tally.firstError) : localized("Couldn't read threads."), append);
    }
}
