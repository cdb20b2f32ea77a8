/*
 * Builds the page's widgets once and from then on copies the state of the models into them. Model
 * signals lead to scheduleRefresh(), which gathers them into one refresh() on the next event loop
 * turn; that reads the fetched and the visible rows and passes their counts to the notices, the
 * list area and the auto-paging check. Clicks and typing go the other way, into the models or the
 * page's actions, and show here once a model announces the change. The widgets must exist before
 * the first refresh(), and the load and auto-page tasks wait for the first show.
 */
#include "threadlist/MacThreadsPage.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacNeedsYouEntry.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/MacTextButtonStyle.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "threadlist/MacAccentIconButtonStyle.h"
#include "threadlist/MacThreadFilterBar.h"
#include "threadlist/MacThreadList.h"
#include "threadlist/MacThreadListModel.h"
#include "threadlist/MacThreadListStates.h"
#include "threadlist/detail/LoadOlderButton.h"
#include "threadlist/detail/ThreadsSearchField.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal IconButtonSide = 28;

// A square icon button of the header: its glyph of `points` and its face from `style`.
MacButton* headerIconButton(const QString& symbol, qreal points, QFont::Weight weight, MacButtonStyle style)
{
    // The style runs first and the lines after it overwrite its font, padding and minimum size, so
    // only the rest of its face survives. The style is moved into the lambda because the button
    // calls it long after this function has returned.
    auto* button = new MacButton(QString(), [style = std::move(style), points, weight](const MacButtonState& state,
                                                                                     const MacControlEnvironment& environment) {
        MacButtonFace face = style(state, environment);
        face.font = environment.font(points, weight);
        face.horizontalPadding = 0;
        face.verticalPadding = 0;
        face.minimumWidth = environment.scaled(IconButtonSide);
        face.minimumHeight = environment.scaled(IconButtonSide);
        return face;
    });
    button->setIcon(macSymbol(symbol));
    MacInteractiveRegions::setInteractive(button);
    return button;
}

// Reserves a place in the column for a notice that is created later, so it appears between the
// right neighbours without index arithmetic. The column owns the new layout, and an empty nested
// layout takes no spacing in a QBoxLayout.
QVBoxLayout* slot(QVBoxLayout* column)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(layout);
    return layout;
}

}  // namespace

MacThreadsPage::MacThreadsPage(MacHubModel* hub, MacThreadsModel* threads, MacAttentionModel* attention,
                               QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_threads(threads)
    , m_attention(attention)
    , m_listModel(new MacThreadListModel(this))
{
    setObjectName(u"threads-page"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // makeHeader() and makeContent() fill the widget members that refresh() uses without a null
    // check, so both must run before the refresh() that ends this constructor.
    page->addWidget(makeHeader());
    page->addWidget(new MacRowDivider);
    page->addWidget(makeContent(), 1);

    // Each model may be null. Its connections are then left out, and without the threads model or
    // the hub refresh() does nothing.
    if (m_threads) {
        connect(m_threads, &MacThreadsModel::changed, this, &MacThreadsPage::scheduleRefresh);
        MacThreadHistoryModel* history = &m_threads->history();
        // A new scope or archive filter allows three more automatic batches.
        for (const auto signal : {&MacThreadHistoryModel::scopeChanged, &MacThreadHistoryModel::filterChanged})
            connect(history, signal, this, [this] { m_autoPagedAgentBatches = 0; });
    }
    if (m_hub) {
        connect(m_hub, &MacHubModel::sessionsChanged, this, &MacThreadsPage::scheduleRefresh);
        connect(m_hub, &MacHubModel::reachableChanged, this, &MacThreadsPage::scheduleRefresh);
        // A new pairing starts the load again instead of only redrawing. Before the first show
        // nothing is started, because showEvent() does that itself.
        connect(m_hub, &MacHubModel::pairingGenerationChanged, this, [this] {
            if (m_shown)
                startLoadTask();
        });
    }
    if (m_attention) {
        for (const auto signal : {&MacAttentionModel::needsChanged, &MacAttentionModel::approvalsChanged,
                                  &MacAttentionModel::actionNoticeChanged})
            connect(m_attention, signal, this, &MacThreadsPage::scheduleRefresh);
    }
    MacEnvironment::observe(this, [this] { followPanel(MacEnvironment::value<MacPanelStateKey>(this)); });
    refresh();
}

MacThreadsPage::~MacThreadsPage()
{
    // Only the two stored handles are cancelled here; the tasks started by clicks keep no handle
    // in the page.
    m_loadTask.cancel();
    m_autoPageTask.cancel();
}

MacHubModel* MacThreadsPage::hub() const
{
    return m_hub;
}

MacThreadsModel* MacThreadsPage::threads() const
{
    return m_threads;
}

MacAttentionModel* MacThreadsPage::attention() const
{
    return m_attention;
}

QWidget* MacThreadsPage::makeHeader()
{
    auto* header = new QWidget;
    header->setObjectName(u"threads-header"_s);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(12, 9, 12, 9);
    column->setSpacing(7);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_search = new ThreadsSearchField;
    // The query lives in the threads model: typing writes it there and refresh() writes it back
    // into the field. That is why "clear search" below only has to set an empty query.
    connect(m_search, &ThreadsSearchField::textEdited, this, [this](const QString& text) {
        if (m_threads)
            m_threads->setQuery(text);
    });
    row->addWidget(m_search, 1);

    m_refresh = headerIconButton(u"arrow.clockwise"_s, 12, QFont::Medium, MacSecondaryButtonStyle{.icon = true});
    m_refresh->setObjectName(u"threads-refresh"_s);
    m_refresh->setAccessibleName(localized("Refresh threads"));
    m_refresh->setToolTip(localized("Refresh threads"));
    connect(m_refresh, &QAbstractButton::clicked, this, &MacThreadsPage::refreshNow);
    row->addWidget(m_refresh);

    m_newThread = headerIconButton(u"plus"_s, 13, QFont::DemiBold, MacAccentIconButtonStyle{});
    m_newThread->setObjectName(u"threads-new"_s);
    m_newThread->setAccessibleName(localized("New Thread"));
    m_newThread->setToolTip(localized("New Thread"));
    connect(m_newThread, &QAbstractButton::clicked, this, &MacThreadsPage::startThread);
    row->addWidget(m_newThread);
    column->addLayout(row);

    // The bar works on the same threads model as the page; its visibility and its agent count are
    // set by refresh().
    m_filterBar = new MacThreadFilterBar(m_threads);
    column->addWidget(m_filterBar);
    return header;
}

QWidget* MacThreadsPage::makeContent()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"threads-scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's size as far as its minimum size allows, which is why no
    // horizontal scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(u"threads-content"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(10);

    m_needsEntry = new MacNeedsYouEntry(m_attention, m_threads);
    column->addWidget(m_needsEntry);
    m_hubNotice = new MacPageNotice(localized("Hub unavailable", "MacPolish"));
    m_hubNotice->setObjectName(u"threads-hub-notice"_s);
    column->addWidget(m_hubNotice);
    m_actionNoticeSlot = slot(column);
    m_errorAboveSlot = slot(column);

    m_list = new MacThreadList(m_listModel);
    // The signal carries a row index, which has meaning only for the rows last given to
    // showRows(); it is turned into a session card at once.
    connect(m_list->view(), &MacThreadRowsView::openRequested, this,
            [this](int row) { openThread(m_listModel->row(row).session); });
    connect(m_list->view(), &MacThreadRowsView::menuRequested, this, &MacThreadsPage::showRowMenu);
    column->addWidget(m_list);
    m_states = new MacThreadListStates;
    connect(m_states, &MacThreadListStates::startThreadRequested, this, &MacThreadsPage::startThread);
    // The three filter and search requests only change the model. The page then updates through
    // the model's change signal, the same way as for a change made in the header.
    connect(m_states, &MacThreadListStates::showAgentThreadsRequested, this, [this] {
        if (m_threads)
            m_threads->setAgentFilter(AgentThreadFilter::onlyAgents);
    });
    connect(m_states, &MacThreadListStates::backToMainThreadsRequested, this, [this] {
        if (m_threads)
            m_threads->setAgentFilter(AgentThreadFilter::hideAgents);
    });
    connect(m_states, &MacThreadListStates::clearSearchRequested, this, [this] {
        if (m_threads)
            m_threads->setQuery(QString());
    });
    column->addWidget(m_states);
    m_errorBelowSlot = slot(column);

    // The button sits in a row widget of its own so that hiding the row removes its margins too.
    // The equal stretches on both sides keep the button centred.
    m_loadOlderRow = new QWidget;
    auto* loadOlder = new QHBoxLayout(m_loadOlderRow);
    loadOlder->setContentsMargins(0, 2, 0, 6);
    m_loadOlder = new LoadOlderButton;
    connect(m_loadOlder, &QAbstractButton::clicked, this, &MacThreadsPage::loadOlder);
    loadOlder->addStretch(1);
    loadOlder->addWidget(m_loadOlder);
    loadOlder->addStretch(1);
    column->addWidget(m_loadOlderRow);
    // Takes up the height that is left over, so a short list stays at the top of the page.
    column->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills what it is given; the page's glass shows through instead.
    content->setAutoFillBackground(false);
    return scroll;
}

QString MacThreadsPage::autoPageKey(qsizetype rows, qsizetype visible, AgentThreadFilter filter, bool hasMore)
{
    // A batch that adds hidden rows changes the key, say from 12-0-hideAgents-true to
    // 24-0-hideAgents-true, and so sets off the next auto-page run. A refresh that changes none of
    // the four parts gives the same key and starts nothing.
    return u"%1-%2-%3-%4"_s.arg(rows).arg(visible).arg(rawValue(filter), hasMore ? u"true"_s : u"false"_s);
}

QList<MacPageNotice*> MacThreadsPage::notices() const
{
    QList<MacPageNotice*> shown;
    for (MacPageNotice* notice : findChildren<MacPageNotice*>()) {
        // isVisibleTo() asks whether the notice would show if the page did, so the answer does not
        // depend on the page itself being on screen.
        if (notice->isVisibleTo(const_cast<MacThreadsPage*>(this)))
            shown.append(notice);
    }
    // findChildren() gives no visual order, and the notices need not share a parent, so their
    // positions are compared in the page's coordinates.
    std::ranges::sort(shown, {}, [this](const MacPageNotice* notice) { return notice->mapTo(this, QPoint()).y(); });
    return shown;
}

void MacThreadsPage::scheduleRefresh()
{
    // Models announce several fields at once; the page shows them together on the next turn.
    if (m_refreshQueued)
        return;
    // Further calls return early until the queued turn has run. The delay also matters for Close
    // and Retry: a refresh may delete the notice holding the clicked button, which must not happen
    // while its click is still being delivered.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so a change announced during the refresh queues another turn
        // instead of being lost. With the page as the timer's context, nothing runs once the page
        // is destroyed.
        m_refreshQueued = false;
        refresh();
    });
}

// Pushes one snapshot of the models into the widgets. "display" holds the history's rows combined
// with the hub's sessions, and "visible" the rows the threads model lets through. The helpers get
// both counts because "nothing fetched" and "everything filtered out" look different on the page.
void MacThreadsPage::refresh()
{
    if (!m_threads || !m_hub)
        return;
    const MacThreadHistoryModel& history = m_threads->history();
    const QList<SessionCard> display = history.displayRows(m_hub->sessions());
    const QList<SessionCard> visible = m_threads->visibleRows();
    const int agentThreadCount = m_threads->agentThreadCount();

    m_search->setText(m_threads->query());
    // m_refreshing covers the whole refreshAll() run, with its hub and attention parts;
    // history.loading() covers loads that began elsewhere, such as the one at first show.
    m_refresh->setEnabled(!m_refreshing && !history.loading());
    m_newThread->setVisible(m_threads->canStart());
    m_filterBar->setVisible(MacThreadFilterBar::showsFilterBar(history, m_threads->agentFilter(), agentThreadCount));
    m_filterBar->refresh(agentThreadCount);

    // Captures the guarded pointer, so without an attention model the rows simply get no label.
    const auto attentionLabel = [attention = m_attention](const SessionCard& card) {
        return attention ? attention->attentionLabel(card) : std::nullopt;
    };
    m_listModel->showRows(visible, display, history.machines(), attentionLabel);
    // Decided by the fetched rows, not the visible ones: a filter that hides every row still
    // leaves the history error in its lower place.
    refreshNotices(!display.isEmpty());
    refreshListArea(display.size(), visible.size(), agentThreadCount);
    refreshAutoPaging(display.size(), visible.size());
}

// Relies on refresh() having checked the threads model and the hub; both are used here without a
// test.
void MacThreadsPage::refreshNotices(bool hasRows)
{
    const MacThreadHistoryModel& history = m_threads->history();
    m_hubNotice->setVisible(!m_hub->reachable());

    const std::optional<QString> action = m_attention ? m_attention->actionNotice() : std::nullopt;
    // A notice is rebuilt only when its text changes or it comes or goes. An unchanged one keeps
    // its widget, and with it the focus of its Close button, through the frequent refreshes.
    if (!m_actionNotice || !action || m_actionNotice->text() != *action) {
        delete m_actionNotice;
        m_actionNotice = nullptr;
        if (action) {
            auto* close = new MacButton(localized("Close"), MacTextButtonStyle());
            close->setObjectName(u"threads-notice-close"_s);
            MacInteractiveRegions::setInteractive(close);
            // Closing clears the text in the model, not the widget here; the widget goes with the
            // refresh that the model's signal queues.
            connect(close, &QAbstractButton::clicked, this, [attention = m_attention] {
                if (attention)
                    attention->setActionNotice(std::nullopt);
            });
            m_actionNotice = new MacPageNotice(*action, close);
            m_actionNotice->setObjectName(u"threads-action-notice"_s);
            m_actionNoticeSlot->addWidget(m_actionNotice);
        }
    }

    // The history's error stands above the list area while there are no rows, below the list else.
    const std::optional<QString>& error = history.error();
    QVBoxLayout* wanted = hasRows ? m_errorBelowSlot : m_errorAboveSlot;
    // indexOf() gives -1 for a widget that is not in that layout. When the first rows arrive while
    // the same error stands, the wanted slot changes from above to below, the notice counts as not
    // placed, and it is rebuilt there.
    const bool placed = m_errorNotice && m_errorNotice->parentWidget() && wanted->indexOf(m_errorNotice) >= 0;
    if (!m_errorNotice || !error || m_errorNotice->text() != *error || !placed) {
        delete m_errorNotice;
        m_errorNotice = nullptr;
        // The button was handed to the notice, so its pointer is dropped together with it; the
        // enabling step below tests for null.
        m_retry = nullptr;
        if (error) {
            m_retry = new MacButton(localized("Retry"), MacTextButtonStyle());
            m_retry->setObjectName(u"history-retry"_s);
            MacInteractiveRegions::setInteractive(m_retry);
            connect(m_retry, &QAbstractButton::clicked, this, &MacThreadsPage::retry);
            m_errorNotice = new MacPageNotice(*error, m_retry);
            m_errorNotice->setObjectName(u"threads-history-notice"_s);
            wanted->addWidget(m_errorNotice);
        }
    }
    // Runs on each refresh, also when the notice was kept, so Retry is off while a load or a
    // further batch is under way.
    if (m_retry)
        m_retry->setEnabled(!history.loading() && !history.loadingMore());
}

// Chooses what stands in the list area; the order of the tests decides which explanation wins.
// With 12 rows, none visible and a query of two spaces, the trimmed query is empty, so the search
// branch is skipped and the hidden agent threads are reported if there are any.
void MacThreadsPage::refreshListArea(qsizetype rows, qsizetype visible, int agentThreadCount)
{
    const MacThreadHistoryModel& history = m_threads->history();
    const AgentThreadFilter filter = m_threads->agentFilter();
    const bool archived = history.filter() == MacThreadHistoryModel::ArchiveFilter::archived;
    m_list->setVisible(visible > 0);
    // Depends on fetched rows, not visible ones, so older threads can still be asked for when the
    // filter or the search hides every row.
    m_loadOlderRow->setVisible(rows > 0 && history.hasMore());
    m_loadOlder->setLoading(history.loadingMore());
    if (rows == 0) {
        // The loading state shows only while there are no rows; a reload with rows on the page
        // keeps the list. "No threads" is claimed only after a completed load without error from a
        // reachable hub. Otherwise the area stays empty and the notices speak.
        if (history.loading())
            m_states->showLoading();
        else if (m_hub->reachable() && history.loaded() && !history.error())
            m_states->showNoThreads(archived, m_threads->canStart());
        else
            m_states->showNone();
    } else if (visible > 0) {
        m_states->showNone();
    } else if (!trimmedWhiteSpaceAndNewlines(m_threads->query()).isEmpty()) {
        // A search comes before the agent filter as the reason for an empty list, and the count
        // tells how many matches the filter hides.
        m_states->showNoMatch(m_threads->query(), m_threads->hiddenMatchingAgentCount());
    } else if (filter == AgentThreadFilter::hideAgents && agentThreadCount > 0) {
        m_states->showHiddenAgents(agentThreadCount);
    } else if (filter == AgentThreadFilter::onlyAgents) {
        m_states->showNoAgents();
    } else {
        m_states->showNoThreads(archived, m_threads->canStart());
    }
}

void MacThreadsPage::refreshAutoPaging(qsizetype rows, qsizetype visible)
{
    const QString key = autoPageKey(rows, visible, m_threads->agentFilter(), m_threads->history().hasMore());
    if (key == m_autoPageKey)
        return;
    // The key is stored even before the page is shown. The run skipped then is made up for by
    // showEvent(), which starts the task without looking at the key.
    m_autoPageKey = key;
    if (m_shown)
        startAutoPageTask();
}

// Only the first show gets past the check, since m_shown is never reset; later shows start no new
// load.
void MacThreadsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    // Set before the tasks start, so that refreshes caused by the load are allowed to start auto
    // paging.
    m_shown = true;
    startLoadTask();
    startAutoPageTask();
    // A focus request that came earlier was turned down because the page was not visible, so it is
    // tried again here.
    applyFocusRequest();
}

void MacThreadsPage::followPanel(MacPanelState* panel)
{
    // Being told of the same panel again must not connect its signals a second time.
    if (panel == m_panel)
        return;
    if (m_panel)
        disconnect(m_panel, nullptr, this, nullptr);
    m_panel = panel;
    if (!m_panel)
        return;
    connect(m_panel, &MacPanelState::focusIDChanged, this, &MacThreadsPage::applyFocusRequest);
    connect(m_panel, &MacPanelState::entriesChanged, this, &MacThreadsPage::applyFocusRequest);
    applyFocusRequest();
}

// Connected to both the focus ID and the entries of the panel, because the ID and the current page
// must match together and either may change last.
void MacThreadsPage::applyFocusRequest()
{
    // The request is honoured whenever it names the search field on this page, and never cleared.
    if (m_panel && m_panel->focusID() == u"threads-search"_s && m_panel->page() == MacPanelPage::threads && isVisible())
        m_search->field()->setFocus(Qt::OtherFocusReason);
}

void MacThreadsPage::showRowMenu(int row, QPoint globalPosition)
{
    const MacThreadRow& shown = m_listModel->row(row);
    if (!shown.hasMenu)
        return;
    // Each item acts on the card as the row showed it.
    const SessionCard card = shown.session;
    // popup() returns at once, so the menu must outlive this function; it deletes itself when it
    // closes. The list may be refilled while it is open, so the actions hold copies of the card.
    auto* menu = new QMenu(this);
    menu->setObjectName(u"thread-row-menu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(macSymbol(card.pinned ? u"pin.slash"_s : u"pin"_s), card.pinned ? localized("Unpin") : localized("Pin"),
                    this, [this, card] { togglePin(card); });
    menu->addAction(macSymbol(u"checkmark.circle"_s), localized("Settle"), this, [this, card] { settle(card); });
    menu->addAction(macSymbol(u"clock"_s), localized("Snooze 1 hour"), this, [this, card] { snooze(card); });
    menu->popup(globalPosition);
}
