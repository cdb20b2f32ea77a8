#pragma once

#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "hub/ThreadsPage.h"
#include "platform/CancelToken.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class Clock;
class HubClient;
class MacHubModel;

// The application-wide thread history: the hub's machines and the threads of one machine or of all
// of them, filtered by archive state and read 50 at a time, plus the display rows that merge them
// with the hub's live session cards. Main thread only. Each published field is set only when it
// changes and then announces itself and changed().
//
// Loads are never cancelled by the model: each captures the pairing generation and a request
// number, and applies its answer only while both are unchanged (and its scope and filter still
// hold). The newest page load owns the busy flags, so a stale load never clears them; a pairing
// change resets everything and leaves them false. Every load also stops at its caller's token.
class MacThreadHistoryModel final : public QObject {
    Q_OBJECT

public:
    // Whose history is shown: one machine's (by origin) or all machines'.
    struct Scope {
        std::optional<QString> machine;

        static Scope all() { return {}; }
        static Scope of(QString origin) { return {std::move(origin)}; }
        bool isAll() const { return !machine.has_value(); }
        bool operator==(const Scope&) const = default;
    };

    enum class ArchiveFilter { active, archived, all };
    static constexpr ArchiveFilter AllFilters[] = {ArchiveFilter::active, ArchiveFilter::archived, ArchiveFilter::all};
    // "active", "archived" or "all": what the hub is asked for and answers with.
    static QString rawValue(ArchiveFilter filter);
    // "Active", "Archived" or "All", localised.
    static QString title(ArchiveFilter filter);

    static constexpr int PageSize = 50;

    // The hub model must outlive this model. Without a clock, the system's wall time.
    explicit MacThreadHistoryModel(MacHubModel& hub, const Clock* clock = nullptr, QObject* parent = nullptr);
    ~MacThreadHistoryModel() override;

    // Published fields.
    const QList<MachineInfo>& machines() const { return m_machines; }
    const Scope& scope() const { return m_scope; }
    ArchiveFilter filter() const { return m_filter; }
    // The fetched history: in the hub's order for one machine, by history order for all.
    const QList<SessionCard>& rows() const { return m_rows; }
    const std::optional<QString>& nextCursor() const { return m_nextCursor; }
    bool hasMore() const { return m_hasMore; }
    // A machine-list or first-page load runs.
    bool loading() const { return m_loading; }
    // A next-page load runs.
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString>& error() const { return m_error; }
    // A result (rows, an empty list or an error) is present since the last restart.
    bool loaded() const { return m_loaded; }
    // The hub answered a history request for the current scope.
    bool supported() const { return m_supported; }

    // The rows to show for the live cards `recents` (the hub model's sessions); cached while the
    // scope, the filter, the rows and `recents` stay the same.
    QList<SessionCard> displayRows(const QList<SessionCard>& recents) const;

    // Each operation returns once what it started was applied or dropped, and never throws.
    // Loads the machine list, settles the scope, then the first page.
    QCoro::Task<> reload(CancelToken token = {});
    // The first page again, keeping the rows shown until the answer replaces them.
    QCoro::Task<> refresh(CancelToken token = {});
    QCoro::Task<> loadMore(CancelToken token = {});
    // Tries the failed load again: a failed next page, else the first page.
    QCoro::Task<> retry(CancelToken token = {});
    QCoro::Task<> selectAllMachines(CancelToken token = {});
    QCoro::Task<> selectMachine(QString origin, CancelToken token = {});
    QCoro::Task<> setFilter(ArchiveFilter filter, CancelToken token = {});

Q_SIGNALS:
    void machinesChanged();
    void scopeChanged();
    void filterChanged();
    void rowsChanged();
    void nextCursorChanged();
    void hasMoreChanged();
    void loadingChanged();
    void loadingMoreChanged();
    void errorChanged();
    void loadedChanged();
    void supportedChanged();
    // After any published field changed.
    void changed();

private:
    // One machine's answer in an all-machines load.
    struct OriginResult {
        MachineInfo machine;
        std::optional<ThreadsPage> page;
        std::exception_ptr failure;
    };
    // What an all-machines load gathered while handling its results.
    struct MergeTally {
        double now = 0;  // one reading for every card of the load
        QList<SessionCard> cards;
        int successes = 0;
        bool allNotFound = true;
        std::exception_ptr firstError;
    };
    struct DisplayCache {
        Scope scope;
        ArchiveFilter filter = ArchiveFilter::active;
        quint64 rowsRevision = 0;
        QList<SessionCard> recents;
        QList<SessionCard> rows;
    };

    void setMachines(QList<MachineInfo> machines);
    void setScope(Scope scope);
    void setFilterValue(ArchiveFilter filter);
    void setRows(QList<SessionCard> rows);
    void setNextCursor(std::optional<QString> cursor);
    void setHasMore(bool hasMore);
    void setLoading(bool loading);
    void setLoadingMore(bool loadingMore);
    void setError(std::optional<QString> error);
    void setLoaded(bool loaded);
    void setSupported(bool supported);

    // What a settled load shows: rows, with no error; no history offered; a failure.
    void showRows(QList<SessionCard> rows, std::optional<QString> cursor, bool hasMore);
    void showNotOffered();
    void showFailure(const QString& text, bool append);

    void resetForPairing();
    double now() const;
    bool isCurrent(qint64 generation, qint64 request) const;
    // Clears the busy flags when `request` is still the newest page load.
    void endPageLoad(qint64 request);
    std::optional<MachineInfo> machineNamed(const QString& origin) const;
    void adoptMachines(QList<MachineInfo> machines);

    QCoro::Task<> restartPaging(CancelToken token);
    QCoro::Task<> loadFirstPage(CancelToken token);
    QCoro::Task<> fetchMachinePage(std::optional<QString> cursor, bool append, CancelToken token);
    void applyMachinePage(const ThreadsPage& page, const QString& origin, bool append);
    void applyMachineFailure(std::exception_ptr failure, bool append);
    QCoro::Task<> fetchAllOrigins(QSet<QString> origins, bool append, CancelToken token);
    static QCoro::Task<OriginResult> fetchOrigin(HubClient client, MachineInfo machine, QString archived,
                                                 std::optional<QString> cursor, CancelToken token);
    // Handles one machine's result; false when the hub refused the token and the load must stop.
    bool tallyOrigin(const OriginResult& result, bool append, const HubClient& client, MergeTally& tally);
    void applyAllOrigins(MergeTally tally, bool append);

    MacHubModel& m_hub;
    const Clock& m_clock;
    QList<MachineInfo> m_machines;
    Scope m_scope;
    ArchiveFilter m_filter = ArchiveFilter::active;
    QList<SessionCard> m_rows;
    std::optional<QString> m_nextCursor;
    bool m_hasMore = false;
    bool m_loading = false;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    bool m_loaded = false;
    bool m_supported = false;

    qint64 m_generation = 0;
    qint64 m_requestID = 0;
    bool m_failedLoadMore = false;
    bool m_hasExplicitSelection = false;
    QHash<QString, QString> m_cursorsByOrigin;
    QSet<QString> m_hasMoreByOrigin;
    QSet<QString> m_failedOriginsForLoadMore;
    quint64 m_rowsRevision = 0;  // raised whenever rows change; stands for them in the cache key
    mutable std::optional<DisplayCache> m_displayCache;
};
