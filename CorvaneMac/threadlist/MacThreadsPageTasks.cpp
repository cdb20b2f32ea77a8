/*
 * Holds the page's actions and the coroutines behind them. The load and auto-page tasks are kept
 * in handles so that a newer run can cancel the older one; the tasks started by clicks are not
 * kept. The coroutines are static and take guarded pointers, because the page or a model may be
 * destroyed while they are suspended. Results reach the page through the models' signals, except
 * in refreshAll(), which also has to reset the page's own m_refreshing flag.
 */
#include "threadlist/MacThreadsPage.h"

#include "attention/MacAttentionModel.h"
#include "hub/DisplayText.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/TextHelpers.h"
#include "shell/MacPanelState.h"
#include "threadlist/detail/LoadOlderButton.h"
#include "design/MacButton.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"

#include <QDateTime>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace {

// In seconds, to match the unit of the "until" value; it must agree with the "Snooze 1 hour" text
// of the row menu.
constexpr double SnoozeSeconds = 3600;

// A coroutine keeps its by-value parameters in its own frame, while a lambda's captures live in
// the lambda object. The task lambdas therefore only call a coroutine like this one and pass it
// copies.
QCoro::Task<> retryHistory(QPointer<MacThreadHistoryModel> history, CancelToken token)
{
    if (history)
        co_await history->retry(std::move(token));
}

QCoro::Task<> loadMore(QPointer<MacThreadHistoryModel> history, CancelToken token)
{
    if (history)
        co_await history->loadMore(std::move(token));
}

}  // namespace

void MacThreadsPage::startLoadTask()
{
    // The old run is cancelled before its handle is overwritten, as the page has no other way to
    // reach it.
    m_loadTask.cancel();
    m_loadTask = AsyncTask::start("threads page load",
                                  [page = QPointer(this)](CancelToken token) { return load(page, std::move(token)); });
}

QCoro::Task<> MacThreadsPage::load(QPointer<MacThreadsPage> page, CancelToken token)
{
    if (!page || !page->m_threads || !page->m_hub)
        co_return;
    // The hub and the can-start check run alongside the history and attention loads.
    QCoro::Task<> hubRefresh = page->m_hub->refresh(false, token);
    // Both tasks are already under way when the loads below are awaited. The token is copied into
    // each call because it is still needed afterwards.
    QCoro::Task<> canStart = page->m_threads->checkCanStart(token);
    const QPointer<MacThreadHistoryModel> history = &page->m_threads->history();
    // Taken before the first suspension; from there on the page is not touched again, so it may go
    // away during the load.
    const QPointer<MacAttentionModel> attention = page->m_attention;
    // History and attention are fetched only if not loaded yet, so a repeated run may do no more
    // than the hub refresh and the can-start check.
    if (history && !history->loaded())
        co_await history->reload(token);
    // A run cancelled during the history load starts no attention load, but still waits for the
    // two tasks it began.
    if (!token.isCancelled() && attention && !attention->loaded())
        co_await attention->refresh(token);
    co_await std::move(hubRefresh);
    co_await std::move(canStart);
}

void MacThreadsPage::startAutoPageTask()
{
    m_autoPageTask.cancel();
    m_autoPageTask = AsyncTask::start("threads auto paging",
                                      [page = QPointer(this)](CancelToken token) { return autoPage(page, std::move(token)); });
}

QCoro::Task<> MacThreadsPage::autoPage(QPointer<MacThreadsPage> page, CancelToken token)
{
    if (!page || token.isCancelled() || !page->m_threads || !page->m_hub)
        co_return;
    MacThreadsModel& threads = *page->m_threads;
    MacThreadHistoryModel& history = threads.history();
    // Counted the same way as in refresh(), so the test sees the rows the page shows.
    const qsizetype rows = history.displayRows(page->m_hub->sessions()).size();
    // Only while every fetched row is a hidden agent thread, and three times at most.
    const bool wanted = threads.agentFilter() == AgentThreadFilter::hideAgents
        && trimmedWhiteSpaceAndNewlines(threads.query()).isEmpty() && rows > 0 && threads.visibleRows().isEmpty()
        && history.hasMore() && !history.loading() && !history.loadingMore()
        && page->m_autoPagedAgentBatches < MostAutoPagedBatches;
    if (!wanted)
        co_return;
    // Counted before the load, so a batch that fails or is cancelled uses up a try as well. With
    // 0, 1 or 2 batches counted another may start; at 3 the test above ends it.
    ++page->m_autoPagedAgentBatches;
    co_await history.loadMore(std::move(token));
}

void MacThreadsPage::refreshNow()
{
    if (m_refreshing)
        return;
    // Blocks a second refresh until refreshAll() clears it. The button is disabled directly
    // because no model announces this flag.
    m_refreshing = true;
    m_refresh->setEnabled(false);
    // Not bound to the page: the refresh runs to its end.
    AsyncTask::start("threads refresh", [page = QPointer(this), hub = m_hub,
                                         history = m_threads ? QPointer(&m_threads->history()) : nullptr,
                                         attention = m_attention](CancelToken) {
        return refreshAll(page, hub, history, attention);
    });
}

// Starts the refreshes of the models that exist and only then awaits them, so they overlap instead
// of running one after another.
QCoro::Task<> MacThreadsPage::refreshAll(QPointer<MacThreadsPage> page, QPointer<MacHubModel> hub,
                                         QPointer<MacThreadHistoryModel> history, QPointer<MacAttentionModel> attention)
{
    std::optional<QCoro::Task<>> hubRefresh;
    std::optional<QCoro::Task<>> historyRefresh;
    std::optional<QCoro::Task<>> attentionRefresh;
    if (hub)
        hubRefresh.emplace(hub->refresh(false));
    if (history)
        historyRefresh.emplace(history->refresh());
    if (attention)
        attentionRefresh.emplace(attention->refresh());
    for (std::optional<QCoro::Task<>>* job : {&hubRefresh, &historyRefresh, &attentionRefresh}) {
        if (*job)
            co_await std::move(**job);
    }
    // The page is tested only after the waits, as it may have gone meanwhile. The flag is cleared
    // before refresh(), which reads it to enable the button.
    if (page) {
        page->m_refreshing = false;
        page->refresh();
    }
}

void MacThreadsPage::startThread()
{
    if (m_panel)
        m_panel->open(MacPanelPage::newThread, u"threads"_s);
}

void MacThreadsPage::openThread(const SessionCard& card)
{
    if (!m_threads)
        return;
    // Selected first, so the model already holds the card when the panel opens the thread page.
    m_threads->select(card);
    if (m_panel)
        m_panel->open(MacPanelPage::thread, u"threads-search"_s);
}

void MacThreadsPage::togglePin(const SessionCard& card)
{
    // Sends the opposite of what the card showed: a pinned card sends pinned = false.
    rowAction(card, u"pin"_s, {{u"pinned"_s, !card.pinned}});
}

void MacThreadsPage::settle(const SessionCard& card)
{
    rowAction(card, u"settle"_s, {});
}

void MacThreadsPage::snooze(const SessionCard& card)
{
    // The hour counts from the click, not from when the request leaves.
    const double until = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + SnoozeSeconds;
    rowAction(card, u"snooze"_s, {{u"until"_s, until}});
}

void MacThreadsPage::rowAction(const SessionCard& card, const QString& action, QJsonObject extras)
{
    AsyncTask::start("thread row action", [attention = m_attention,
                                           history = m_threads ? QPointer(&m_threads->history()) : nullptr, card,
                                           action, extras](CancelToken token) {
        return runRowAction(attention, history, card, action, extras, std::move(token));
    });
}

QCoro::Task<> MacThreadsPage::runRowAction(QPointer<MacAttentionModel> attention,
                                           QPointer<MacThreadHistoryModel> history, SessionCard card, QString action,
                                           QJsonObject extras, CancelToken token)
{
    if (!attention)
        co_return;
    // Removes the message of an earlier action, so a notice seen afterwards belongs to this one.
    attention->setActionNotice(std::nullopt);
    std::exception_ptr failure;
    try {
        co_await attention->inboxAction(std::move(card), std::move(action), std::move(extras), token);
    } catch (...) {
        // Any failure, a changed pairing too, is the user's to see; the list stays as it was.
        failure = std::current_exception();
    }
    if (failure) {
        // Tested again because the model may have been destroyed while the action was awaited.
        if (attention)
            attention->setActionFailure(failure, sanitizedDisplayText(failureDescription(failure)));
        co_return;
    }
    // Only a successful action reloads the history, which is how its effect gets into the list.
    if (history)
        co_await history->refresh(std::move(token));
}

void MacThreadsPage::loadOlder()
{
    if (m_threads)
        AsyncTask::start("load older threads", [history = QPointer(&m_threads->history())](CancelToken token) {
            return loadMore(history, std::move(token));
        });
}

void MacThreadsPage::retry()
{
    if (m_threads)
        AsyncTask::start("history retry", [history = QPointer(&m_threads->history())](CancelToken token) {
            return retryHistory(history, std::move(token));
        });
}
