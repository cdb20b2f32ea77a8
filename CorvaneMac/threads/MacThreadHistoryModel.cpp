/*
 * Pages through the hub's thread history, for one machine or all of them, under an archive filter.
 * reload() reads the machines, settles the scope and loads the first page; a change of scope or
 * filter empties the list and starts paging again, and loadMore() and retry() continue from the
 * stored cursors and origins. A generation and a request number tell late answers from current
 * ones, and a pairing change raises both. displayRows() merges the loaded rows with the caller's
 * recent cards and caches the result until one of its inputs changes.
 */
#include "threads/MacThreadHistoryModel.h"

#include "live/MacHubModel.h"
#include "platform/RawValue.h"
#include "platform/StringTable.h"
#include "platform/SystemClock.h"
#include "threads/HistoryErrorText.h"
#include "threads/ThreadHistoryRows.h"
#include "threads/detail/FailureKinds.h"
#include "threads/detail/MachineListRead.h"
#include "threads/detail/Publish.h"

#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<RawCase<MacThreadHistoryModel::ArchiveFilter>, 3> ArchiveFilters{{
    {MacThreadHistoryModel::ArchiveFilter::active, u"active", "Active"},
    {MacThreadHistoryModel::ArchiveFilter::archived, u"archived", "Archived"},
    {MacThreadHistoryModel::ArchiveFilter::all, u"all", "All"},
}};

const Clock& systemClock()
{
    // One static instance, so the returned reference stays valid for as long as any model uses it.
    static const SystemClock clock;
    return clock;
}

}  // namespace

QString MacThreadHistoryModel::rawValue(ArchiveFilter filter)
{
    return rawCaseOf(ArchiveFilters, filter).raw.toString();
}

QString MacThreadHistoryModel::title(ArchiveFilter filter)
{
    return localized(rawCaseOf(ArchiveFilters, filter).displayName);
}

MacThreadHistoryModel::MacThreadHistoryModel(MacHubModel& hub, const Clock* clock, QObject* parent)
    : QObject(parent), m_hub(hub), m_clock(clock ? *clock : systemClock())
{
    // Only values after the one current now reset the history.
    connect(&m_hub, &MacHubModel::pairingGenerationChanged, this, &MacThreadHistoryModel::resetForPairing);
}

MacThreadHistoryModel::~MacThreadHistoryModel() = default;

// Published fields.

void MacThreadHistoryModel::setMachines(QList<MachineInfo> machines)
{
    publish(*this, m_machines, std::move(machines), &MacThreadHistoryModel::machinesChanged);
}

void MacThreadHistoryModel::setScope(Scope scope)
{
    publish(*this, m_scope, std::move(scope), &MacThreadHistoryModel::scopeChanged);
}

void MacThreadHistoryModel::setFilterValue(ArchiveFilter filter)
{
    publish(*this, m_filter, filter, &MacThreadHistoryModel::filterChanged);
}

void MacThreadHistoryModel::setRows(QList<SessionCard> rows)
{
    // Written out instead of using publish(), because the revision has to rise between the change
    // and its signals. Equal rows keep the revision, and with it the display cache.
    if (m_rows == rows)
        return;
    m_rows = std::move(rows);
    ++m_rowsRevision;  // before observers ask for display rows
    Q_EMIT rowsChanged();
    Q_EMIT changed();
}

void MacThreadHistoryModel::setNextCursor(std::optional<QString> cursor)
{
    publish(*this, m_nextCursor, std::move(cursor), &MacThreadHistoryModel::nextCursorChanged);
}

void MacThreadHistoryModel::setHasMore(bool hasMore)
{
    publish(*this, m_hasMore, hasMore, &MacThreadHistoryModel::hasMoreChanged);
}

void MacThreadHistoryModel::setLoading(bool loading)
{
    publish(*this, m_loading, loading, &MacThreadHistoryModel::loadingChanged);
}

void MacThreadHistoryModel::setLoadingMore(bool loadingMore)
{
    publish(*this, m_loadingMore, loadingMore, &MacThreadHistoryModel::loadingMoreChanged);
}

void MacThreadHistoryModel::setError(std::optional<QString> error)
{
    publish(*this, m_error, std::move(error), &MacThreadHistoryModel::errorChanged);
}

void MacThreadHistoryModel::setLoaded(bool loaded)
{
    publish(*this, m_loaded, loaded, &MacThreadHistoryModel::loadedChanged);
}

void MacThreadHistoryModel::setSupported(bool supported)
{
    publish(*this, m_supported, supported, &MacThreadHistoryModel::supportedChanged);
}

// Replaces the whole list and ends any error state. Rows are set before the loaded flag, so an
// observer of that flag already finds them in place.
void MacThreadHistoryModel::showRows(QList<SessionCard> rows, std::optional<QString> cursor, bool hasMore)
{
    setRows(std::move(rows));
    setNextCursor(std::move(cursor));
    setHasMore(hasMore);
    setLoaded(true);
    m_failedLoadMore = false;
    setError(std::nullopt);
}

void MacThreadHistoryModel::showNotOffered()
{
    m_cursorsByOrigin.clear();
    m_hasMoreByOrigin.clear();
    m_failedOriginsForLoadMore.clear();
    // Shown as a finished, empty history that is unsupported, not as an error; the call below sets
    // loaded and clears the error text.
    setSupported(false);
    showRows({}, std::nullopt, false);
}

void MacThreadHistoryModel::showFailure(const QString& text, bool append)
{
    // Remembers whether a further page failed, so that retry() can repeat that page instead of
    // starting over. The rows already shown stay.
    m_failedLoadMore = append;
    setLoaded(true);
    setError(text);
}

// State.

void MacThreadHistoryModel::resetForPairing()
{
    // Raised before anything else, so that a read still waiting fails isCurrent() when it resumes
    // and cannot bring rows of the old pairing back.
    ++m_generation;
    ++m_requestID;
    m_hasExplicitSelection = false;
    m_failedLoadMore = false;
    m_cursorsByOrigin.clear();
    m_hasMoreByOrigin.clear();
    m_failedOriginsForLoadMore.clear();
    // Fields without a signal are reset before the setters run, since each setter may call
    // observers that read this model.
    m_displayCache.reset();
    setMachines({});
    setScope(Scope::all());
    setFilterValue(ArchiveFilter::active);
    setRows({});
    setNextCursor(std::nullopt);
    setHasMore(false);
    setLoading(false);
    setLoadingMore(false);
    setError(std::nullopt);
    setLoaded(false);
    setSupported(false);
}

double MacThreadHistoryModel::now() const
{
    return m_clock.wallSeconds();
}

bool MacThreadHistoryModel::isCurrent(qint64 generation, qint64 request) const
{
    return m_generation == generation && m_requestID == request;
}

void MacThreadHistoryModel::endPageLoad(qint64 request)
{
    // A superseded load must not clear the flags, because they now belong to the newer request.
    if (m_requestID != request)
        return;
    setLoadingMore(false);
    setLoading(false);
}

std::optional<MachineInfo> MacThreadHistoryModel::machineNamed(const QString& origin) const
{
    for (const MachineInfo& machine : m_machines) {
        if (machine.origin == origin)
            return machine;
    }
    return std::nullopt;
}

QList<SessionCard> MacThreadHistoryModel::displayRows(const QList<SessionCard>& recents) const
{
    DisplayCache* cache = m_displayCache ? &*m_displayCache : nullptr;
    // The cheap comparisons come first and the card lists last. If the cache holds revision 4 and
    // setRows() has raised it to 5, the rows are merged again without comparing the recents. The
    // passing of time alone does not cause a new merge.
    if (cache && cache->scope == m_scope && cache->filter == m_filter && cache->rowsRevision == m_rowsRevision
        && cache->recents == recents) {
        // Equal cards in another list: keep that list, so the next call compares one pointer.
        cache->recents = recents;
        return cache->rows;
    }
    QList<SessionCard> rows =
        mergedDisplayRows(m_rows, recents, m_scope.machine, m_filter == ArchiveFilter::archived, now());
    // Stores everything the merge depended on except the time; a new input to mergedDisplayRows()
    // needs a field here and a comparison above.
    m_displayCache = DisplayCache{m_scope, m_filter, m_rowsRevision, recents, rows};
    return rows;
}

// Machine list.

QCoro::Task<> MacThreadHistoryModel::reload(CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    if (m_loading || !client)
        co_return;
    setLoading(true);
    // Both numbers are taken before the await, so a pairing change during the read makes the
    // answer stale and it is dropped below.
    const qint64 generation = m_generation;
    const qint64 request = m_requestID;
    const QPointer<MacThreadHistoryModel> guard(this);
    const QPointer<MacHubModel> hub(&m_hub);
    MachineListRead read = co_await readMachineList(hub, *client, token);
    if (!guard)
        co_return;
    if (isCurrent(generation, request)) {
        if (read.machines) {
            // The scope must be settled first, because it decides whether the first page comes
            // from one machine or from all.
            adoptMachines(std::move(*read.machines));
            co_await loadFirstPage(token);
            if (!guard)
                co_return;
        } else if (!token.isCancelled() && !isCancellation(read.failure)) {
            setLoaded(true);
            // A hub that answers "not found" for the machine list counts as loaded without an
            // error.
            setError(isNotFound(read.failure) ? std::nullopt : std::optional(historyErrorText(read.failure)));
        }
    }
    // A page load started meanwhile owns the flag.
    if (m_requestID == request)
        setLoading(false);
}

void MacThreadHistoryModel::adoptMachines(QList<MachineInfo> machines)
{
    setMachines(std::move(machines));
    // Testing isAll() first protects the dereference of the scope's machine. An explicit choice
    // survives only while its machine is still listed.
    const bool keepsChoice = m_hasExplicitSelection && (m_scope.isAll() || machineNamed(*m_scope.machine));
    // With one machine the scope is that machine; with none, or with two or more, it is all of
    // them.
    if (!keepsChoice)
        setScope(m_machines.size() == 1 ? Scope::of(m_machines.first().origin) : Scope::all());
}

QCoro::Task<> MacThreadHistoryModel::refresh(CancelToken token)
{
    if (m_loading || m_loadingMore)
        co_return;
    // Without machines there is nothing to page through, so the machine list is read again first.
    if (m_machines.isEmpty())
        co_await reload(std::move(token));
    else
        co_await loadFirstPage(std::move(token));
}

QCoro::Task<> MacThreadHistoryModel::loadMore(CancelToken token)
{
    if (!m_hasMore || m_loading || m_loadingMore)
        co_return;
    if (!m_scope.isAll()) {
        // One machine continues from its cursor. For all machines, only the origins that reported
        // more are asked: of a, b and c with more left only on b, just b is read.
        if (m_nextCursor)
            co_await fetchMachinePage(m_nextCursor, true, std::move(token));
    } else if (!m_hasMoreByOrigin.isEmpty()) {
        co_await fetchAllOrigins(m_hasMoreByOrigin, true, std::move(token));
    }
}

QCoro::Task<> MacThreadHistoryModel::retry(CancelToken token)
{
    if (m_loading || m_loadingMore)
        co_return;
    if (m_machines.isEmpty())
        co_await reload(std::move(token));
    else if (!m_scope.isAll() && m_failedLoadMore && m_nextCursor)
        co_await fetchMachinePage(m_nextCursor, true, std::move(token));
    else if (m_scope.isAll() && m_failedLoadMore && !m_failedOriginsForLoadMore.isEmpty())
        co_await fetchAllOrigins(m_failedOriginsForLoadMore, true, std::move(token));
    else
        co_await loadFirstPage(std::move(token));
}

QCoro::Task<> MacThreadHistoryModel::selectAllMachines(CancelToken token)
{
    // Set before the early return, because choosing "all" while it is already in force still
    // counts. Otherwise a later reload that finds a single machine would narrow the scope to it.
    m_hasExplicitSelection = true;
    if (m_scope.isAll())
        co_return;
    setScope(Scope::all());
    co_await restartPaging(std::move(token));
}

QCoro::Task<> MacThreadHistoryModel::selectMachine(QString origin, CancelToken token)
{
    m_hasExplicitSelection = true;
    if (m_scope == Scope::of(origin))
        co_return;
    // Unlike refresh(), this does not wait for a running load to end; a new choice restarts paging
    // at once.
    setScope(Scope::of(std::move(origin)));
    co_await restartPaging(std::move(token));
}

QCoro::Task<> MacThreadHistoryModel::setFilter(ArchiveFilter filter, CancelToken token)
{
    // Choosing the current filter again keeps the rows and pages already loaded.
    if (m_filter == filter)
        co_return;
    setFilterValue(filter);
    co_await restartPaging(std::move(token));
}

// Pages.

QCoro::Task<> MacThreadHistoryModel::restartPaging(CancelToken token)
{
    // Everything is cleared before the await, so rows and cursors of the old scope or filter never
    // stand under the new one. With loaded false, the empty list reads as not yet answered.
    setRows({});
    setNextCursor(std::nullopt);
    m_cursorsByOrigin.clear();
    m_hasMoreByOrigin.clear();
    m_failedOriginsForLoadMore.clear();
    setHasMore(false);
    m_failedLoadMore = false;
    setError(std::nullopt);
    setLoaded(false);
    co_await loadFirstPage(std::move(token));
}

QCoro::Task<> MacThreadHistoryModel::loadFirstPage(CancelToken token)
{
    if (!m_scope.isAll())
        co_await fetchMachinePage(std::nullopt, false, std::move(token));
    else if (!m_machines.isEmpty()) {
        // A set, so an origin listed twice is asked only once.
        QSet<QString> origins;
        for (const MachineInfo& machine : std::as_const(m_machines))
            origins.insert(machine.origin);
        co_await fetchAllOrigins(std::move(origins), false, std::move(token));
    } else {
        // Reached when the hub lists no machines: adoptMachines() then sets the scope to all, and
        // there is no origin to ask.
        showNotOffered();
    }
}
