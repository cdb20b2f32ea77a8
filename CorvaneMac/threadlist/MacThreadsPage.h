#pragma once

#include "hub/SessionCard.h"
#include "platform/AsyncTask.h"
#include "threads/ThreadSearch.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class LoadOlderButton;
class MacAttentionModel;
class MacButton;
class MacHubModel;
class MacNeedsYouEntry;
class MacPageNotice;
class MacPanelState;
class MacThreadFilterBar;
class MacThreadHistoryModel;
class MacThreadList;
class MacThreadListModel;
class MacThreadListStates;
class MacThreadsModel;
class QVBoxLayout;
class ThreadsSearchField;

// The threads page: a header with the search field, Refresh and (when a thread can be started)
// New Thread, the filter bar under it, then a scrolled column of the "needs you" entry, the notices
// (hub unavailable, the last row action's failure, a history error) and the list of visible rows
// with its states and the load-older control. It owns no model: it shows the hub, threads and
// attention models and acts through them, and the panel state comes from the environment.
//
// Two tasks live with the page. The load task runs once the page is shown and again, the previous
// run cancelled, whenever the pairing generation moves: it refreshes the hub and the can-start
// check, loads the history and the attention model when they are not loaded yet. The auto-page task
// runs whenever autoPageKey() changes: while agent threads are hidden, nothing is searched, every
// fetched row is a hidden agent thread and more can be fetched, it loads the next batch, at most
// three times until the scope or archive filter changes. Both end with the page. Tasks a click
// starts (row actions, Load older, Refresh, Retry, filter choices) run to their end.
class MacThreadsPage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int MostAutoPagedBatches = 3;

    // The models must outlive the page.
    MacThreadsPage(MacHubModel* hub, MacThreadsModel* threads, MacAttentionModel* attention,
                   QWidget* parent = nullptr);
    ~MacThreadsPage() override;

    MacHubModel* hub() const;
    MacThreadsModel* threads() const;
    MacAttentionModel* attention() const;

    // "rows-visible-filter-hasMore", as 12-0-hideAgents-true.
    static QString autoPageKey(qsizetype rows, qsizetype visible, AgentThreadFilter filter, bool hasMore);
    QString autoPageKey() const { return m_autoPageKey; }
    int autoPagedAgentBatches() const { return m_autoPagedAgentBatches; }
    bool refreshing() const { return m_refreshing; }

    ThreadsSearchField* searchField() const { return m_search; }
    MacButton* refreshButton() const { return m_refresh; }
    MacButton* newThreadButton() const { return m_newThread; }
    MacThreadFilterBar* filterBar() const { return m_filterBar; }
    MacThreadList* list() const { return m_list; }
    MacThreadListModel* listModel() const { return m_listModel; }
    MacThreadListStates* states() const { return m_states; }
    LoadOlderButton* loadOlderButton() const { return m_loadOlder; }
    // The notices shown now, top to bottom.
    QList<MacPageNotice*> notices() const;

    // The page's actions.
    void refreshNow();
    void startThread();
    void openThread(const SessionCard& card);
    void togglePin(const SessionCard& card);
    void settle(const SessionCard& card);
    void snooze(const SessionCard& card);
    void loadOlder();
    void retry();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeContent();
    void scheduleRefresh();
    void refresh();
    void refreshNotices(bool hasRows);
    void refreshListArea(qsizetype rows, qsizetype visible, int agentThreadCount);
    void refreshAutoPaging(qsizetype rows, qsizetype visible);
    void followPanel(MacPanelState* panel);
    void applyFocusRequest();
    void showRowMenu(int row, QPoint globalPosition);
    void rowAction(const SessionCard& card, const QString& action, QJsonObject extras);

    void startLoadTask();
    void startAutoPageTask();
    static QCoro::Task<> load(QPointer<MacThreadsPage> page, CancelToken token);
    static QCoro::Task<> autoPage(QPointer<MacThreadsPage> page, CancelToken token);
    static QCoro::Task<> refreshAll(QPointer<MacThreadsPage> page, QPointer<MacHubModel> hub,
                                    QPointer<MacThreadHistoryModel> history, QPointer<MacAttentionModel> attention);
    static QCoro::Task<> runRowAction(QPointer<MacAttentionModel> attention, QPointer<MacThreadHistoryModel> history,
                                      SessionCard card, QString action, QJsonObject extras, CancelToken token);

    QPointer<MacHubModel> m_hub;
    QPointer<MacThreadsModel> m_threads;
    QPointer<MacAttentionModel> m_attention;
    QPointer<MacPanelState> m_panel;

    ThreadsSearchField* m_search = nullptr;
    MacButton* m_refresh = nullptr;
    MacButton* m_newThread = nullptr;
    MacThreadFilterBar* m_filterBar = nullptr;
    MacNeedsYouEntry* m_needsEntry = nullptr;
    MacPageNotice* m_hubNotice = nullptr;
    QVBoxLayout* m_actionNoticeSlot = nullptr;
    MacPageNotice* m_actionNotice = nullptr;
    QVBoxLayout* m_errorAboveSlot = nullptr;
    QVBoxLayout* m_errorBelowSlot = nullptr;
    MacPageNotice* m_errorNotice = nullptr;
    MacButton* m_retry = nullptr;
    MacThreadListModel* m_listModel = nullptr;
    MacThreadList* m_list = nullptr;
    MacThreadListStates* m_states = nullptr;
    QWidget* m_loadOlderRow = nullptr;
    LoadOlderButton* m_loadOlder = nullptr;

    bool m_refreshQueued = false;
    bool m_refreshing = false;
    bool m_shown = false;
    int m_autoPagedAgentBatches = 0;
    QString m_autoPageKey;
    AsyncTask m_loadTask;
    AsyncTask m_autoPageTask;
};
