/*
 * Builds one scrolling list of pending approvals, waiting threads and snoozed threads, and keeps
 * it in step with the attention model. The constructor lays out both sections and the empty state
 * once; from then on the model's signals run refresh(), which rereads the three lists, rewrites
 * the texts, shows or hides the sections and syncs the cards by id. The notice has its own signal
 * and its own slot above the cards. Refreshing and answering run as static coroutines on guarded
 * pointers, because the page or the model may go while they are suspended.
 */
#include "attentionviews/MacNeedsPage.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacApprovalCardView.h"
#include "attentionviews/MacNeedsCard.h"
#include "attentionviews/detail/AnswerFlow.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "attentionviews/detail/QuestionLookups.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacRowDivider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/MacTextButtonStyle.h"
#include "design/MacTextLabel.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int RefreshSide = 26;
constexpr int EmptyStateTextWidth = 250;

constexpr SymbolTagLook CountLook{.textPoints = 10.5, .weight = QFont::DemiBold, .monospacedDigits = true,
                                  .horizontalPadding = 6, .verticalPadding = 1.5};

// Sets margins even when the caller gives none, since a new layout would otherwise take its
// margins from the widget style.
QVBoxLayout* column(QWidget* owner, int spacing, QMargins margins = {})
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

MacNeedsPage::MacNeedsPage(MacAttentionModel* attention, MacThreadsModel* threads, const Clock& clock,
                           QWidget* parent)
    : QWidget(parent)
    , m_attention(attention)
    , m_threads(threads)
    , m_clock(clock)
    , m_lookups(new QuestionLookups(QuestionLookupsAtOnce, this))
{
    setObjectName(u"needs-page"_s);
    QVBoxLayout* page = column(this, 0);
    page->addWidget(makeHeader());
    page->addWidget(new MacRowDivider);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"needs-scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(u"needs-content"_s);
    m_content = column(content, 12, QMargins(12, 12, 12, 12));
    // The slot is added first and stays empty until there is a notice, so a notice that arrives
    // later still lands above the cards.
    m_noticeSlot = new QVBoxLayout;
    m_noticeSlot->setContentsMargins(0, 0, 0, 0);
    m_content->addLayout(m_noticeSlot);
    m_empty = makeEmptyState();
    m_content->addWidget(m_empty);
    // makeSection() fills the count and row members through its reference parameters, so it has to
    // run before the card sets are given their columns below.
    m_waiting = makeSection(localized("Waiting on you"), true, m_waitingCount, m_approvalRows);
    // Waiting threads get a column of their own under the approvals'. Each card set then syncs its
    // own layout, and approvals stay above threads however either list changes.
    m_waitingRows = new QVBoxLayout;
    m_waitingRows->setSpacing(8);
    // The cast holds because makeSection() gives each section a QVBoxLayout; a plain QLayout has
    // no addLayout().
    static_cast<QVBoxLayout*>(m_waiting->layout())->addLayout(m_waitingRows);
    m_content->addWidget(m_waiting);
    m_snoozed = makeSection(localized("Snoozed"), false, m_snoozedSectionCount, m_snoozedRows);
    m_content->addWidget(m_snoozed);
    // The scroll area stretches the content to at least its own height, and this stretch takes the
    // spare room so that the cards stay at the top.
    m_content->addStretch(1);
    m_approvalCards.setColumn(m_approvalRows);
    m_waitingCards.setColumn(m_waitingRows);
    m_snoozedCards.setColumn(m_snoozedRows);
    // setWidget() switches on the content's background filling, so the call that switches it off
    // has to come afterwards.
    scroll->setWidget(content);
    // The scroll area fills what it is given; the page's glass shows through instead.
    content->setAutoFillBackground(false);
    page->addWidget(scroll, 1);

    // Without an attention model the page still builds; refresh() then reads empty lists and the
    // header says all is clear.
    if (m_attention) {
        connect(m_attention, &MacAttentionModel::needsChanged, this, &MacNeedsPage::refresh);
        connect(m_attention, &MacAttentionModel::snoozedChanged, this, &MacNeedsPage::refresh);
        connect(m_attention, &MacAttentionModel::approvalsChanged, this, &MacNeedsPage::refresh);
        connect(m_attention, &MacAttentionModel::actionNoticeChanged, this, &MacNeedsPage::refreshNotice);
    }
    // Approval cards show machine names taken from the thread history, so a change in the machine
    // list has to reach the cards too.
    if (m_threads)
        connect(&m_threads->history(), &MacThreadHistoryModel::machinesChanged, this, &MacNeedsPage::refresh);
    // The signals report later changes only; what the model already holds is drawn here.
    refresh();
    refreshNotice();
}

MacNeedsPage::~MacNeedsPage()
{
    // Stops the refresh that showing the page started. One started by the button is not held in a
    // member and goes on.
    m_showingRefresh.cancel();
}

QWidget* MacNeedsPage::makeHeader()
{
    auto* header = new QWidget;
    header->setObjectName(u"needs-header"_s);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(6);
    m_summarySymbol = new SymbolTag(SymbolTagLook::symbol(12));
    summary->addWidget(m_summarySymbol);
    m_summaryText = fixedSizeText(QString(), 12, QFont::DemiBold, MacContentPalette::ink);
    m_summaryText->setObjectName(u"needs-summary"_s);
    summary->addWidget(m_summaryText);
    row->addLayout(summary);
    m_snoozedCount = fixedSizeText(QString(), 11.5, QFont::Normal, MacContentPalette::muted);
    m_snoozedCount->setObjectName(u"needs-snoozed-count"_s);
    row->addWidget(m_snoozedCount);
    row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding));
    const MacButtonStyle icon = MacSecondaryButtonStyle{.icon = true};
    // Wraps the icon style: the style works out the face for the button's state, then the font and
    // the minimum size are replaced, which makes the button at least 26 by 26 in each state.
    m_refresh = new MacButton(QString(), [icon](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face = icon(state, environment);
        face.font = macFont(11.5, QFont::Medium);
        face.minimumWidth = RefreshSide;
        face.minimumHeight = RefreshSide;
        return face;
    });
    m_refresh->setObjectName(u"needs-refresh"_s);
    m_refresh->setIcon(macSymbol(u"arrow.clockwise"_s));
    m_refresh->setAccessibleName(localized("Refresh"));
    m_refresh->setToolTip(localized("Refresh"));
    MacInteractiveRegions::setInteractive(m_refresh);
    connect(m_refresh, &QAbstractButton::clicked, this, &MacNeedsPage::refreshNow);
    row->addWidget(m_refresh);
    return header;
}

QWidget* MacNeedsPage::makeEmptyState()
{
    auto* empty = new QWidget;
    empty->setObjectName(u"needs-empty"_s);
    QVBoxLayout* layout = column(empty, 8, QMargins(0, 52, 0, 52));
    auto* symbol = new SymbolTag(SymbolTagLook::symbol(28));
    symbol->setSymbol(u"checkmark.circle"_s);
    symbol->setInk({MacContentPalette::positive, 0.85});
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = fixedSizeText(localized("Nothing needs you."), 13.5, QFont::DemiBold, MacContentPalette::ink);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* explanation = fixedSizeText(localized("Pending questions and threads waiting for your reply will appear here."),
                                      12, QFont::Normal, MacContentPalette::muted);
    // Wrapping and the width limit belong together: the text breaks into centred lines within 250
    // instead of running across the page.
    explanation->wrapping();
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setMaximumWidth(EmptyStateTextWidth);
    layout->addWidget(explanation, 0, Qt::AlignHCenter);
    return empty;
}

// Hands two things back through its reference parameters, the count tag and the empty row column,
// while the section widget itself is returned. The tag's object name is built from the section's,
// so "needs-waiting" gives "needs-waiting-count".
QWidget* MacNeedsPage::makeSection(const QString& title, bool emphasized, SymbolTag*& count, QVBoxLayout*& rows)
{
    auto* section = new QWidget;
    section->setObjectName(emphasized ? u"needs-waiting"_s : u"needs-snoozed"_s);
    QVBoxLayout* layout = column(section, 8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(2, 0, 2, 0);
    header->setSpacing(6);
    header->addWidget(new MacTextLabel(title, MacTextLabel::Font::cardLabel, MacContentPalette::muted));
    count = new SymbolTag(CountLook);
    count->setObjectName(section->objectName() + u"-count"_s);
    count->setInk({emphasized ? MacContentPalette::warning : MacContentPalette::muted});
    count->setFill(emphasized ? PaletteTint{MacContentPalette::warning, 0.16} : PaletteTint{MacContentPalette::ink, 0.07});
    header->addWidget(count);
    header->addStretch(1);
    layout->addLayout(header);
    rows = new QVBoxLayout;
    rows->setSpacing(8);
    layout->addLayout(rows);
    return section;
}

QString MacNeedsPage::summary() const
{
    return m_summaryText->text();
}

// Rereads everything whichever list changed. Snoozed threads do not count as waiting: 2 approvals,
// 1 waiting thread and 3 snoozed ones give "3 items need attention" and "· 3 snoozed".
void MacNeedsPage::refresh()
{
    const QList<MacApprovalRequest> approvals = m_attention ? m_attention->pendingApprovals() : QList<MacApprovalRequest>();
    const QList<InboxThread> needs = m_attention ? m_attention->needs() : QList<InboxThread>();
    const QList<InboxThread> snoozed = m_attention ? m_attention->snoozed() : QList<InboxThread>();
    const qsizetype waiting = approvals.size() + needs.size();
    if (waiting > 0) {
        m_summarySymbol->setSymbol(u"bell.badge.fill"_s);
        m_summarySymbol->setInk({MacContentPalette::warning});
        // One item has its own text because the noun and the verb both change with the number.
        m_summaryText->setText(waiting == 1 ? localized("1 item needs attention")
                                            : localized("%1 items need attention").arg(waiting));
    } else {
        m_summarySymbol->setSymbol(u"checkmark.circle.fill"_s);
        m_summarySymbol->setInk({MacContentPalette::positive});
        m_summaryText->setText(localized("All clear"));
    }
    m_snoozedCount->setText(localized("· %1 snoozed").arg(snoozed.size()));
    m_snoozedCount->setVisible(!snoozed.isEmpty());

    // Stricter than the header's "All clear": with only snoozed threads the header says all is
    // clear, yet the empty state stays hidden because there are cards to show.
    m_empty->setVisible(waiting == 0 && snoozed.isEmpty());
    m_waiting->setVisible(waiting > 0);
    m_waitingCount->setText(QString::number(waiting));
    refreshApprovals(approvals);
    refreshThreads(m_waitingCards, needs);
    m_snoozed->setVisible(!snoozed.isEmpty());
    m_snoozedSectionCount->setText(QString::number(snoozed.size()));
    // The snoozed cards are a separate set, so a thread that moves between the lists is new to the
    // set it enters and is given a card there.
    refreshThreads(m_snoozedCards, snoozed);
}

// Takes an approval as unchanged while its id stays the same: a kept card gets only a new machine
// name, which may become known after the card was made.
void MacNeedsPage::refreshApprovals(const QList<MacApprovalRequest>& approvals)
{
    m_approvalCards.sync(
        approvals, [](const MacApprovalRequest& approval) { return approval.id; },
        [this](const MacApprovalRequest& approval) {
            // The answer callback holds the guarded model and its own copy of the approval, not
            // the page or the card, so an answer under way needs neither of them.
            return new MacApprovalCardView(
                approval, machineName(approval.origin),
                [attention = m_attention, approval](bool approve) { return answerApproval(attention, approval, approve); },
                m_clock);
        },
        [this](MacApprovalCardView* card, const MacApprovalRequest& approval) {
            card->setMachineName(machineName(approval.origin));
        });
}

// Serves the waiting and the snoozed set alike. A kept card takes the whole new item, unlike an
// approval card, because a thread's details can change under the same id.
void MacNeedsPage::refreshThreads(KeyedRows<QString, MacNeedsCard*>& rows, const QList<InboxThread>& items)
{
    rows.sync(
        items, [](const InboxThread& item) { return item.id(); },
        [this](const InboxThread& item) {
            // The page's one QuestionLookups goes to the cards of both sets, so the limit on
            // simultaneous lookups holds for the page as a whole and not for each section.
            return new MacNeedsCard(m_attention, item, [this](const InboxThread& opened) { openThread(opened); },
                                    m_lookups);
        },
        [](MacNeedsCard* card, const InboxThread& item) { card->setItem(item); });
}

void MacNeedsPage::refreshNotice()
{
    const std::optional<QString> notice = m_attention ? m_attention->actionNotice() : std::nullopt;
    // An unchanged text keeps its widget, so a repeated signal does not rebuild the notice and its
    // Close button.
    if (m_notice && notice && m_notice->text() == *notice)
        return;
    delete m_notice;
    m_notice = nullptr;
    if (!notice)
        return;
    auto* close = new MacButton(localized("Close"), MacTextButtonStyle());
    close->setObjectName(u"needs-notice-close"_s);
    // Clears the notice in the model instead of touching the widget, so that the model remains the
    // one place that decides whether a notice shows.
    connect(close, &QAbstractButton::clicked, this, [attention = m_attention] {
        if (attention)
            attention->setActionNotice(std::nullopt);
    });
    m_notice = new MacPageNotice(*notice, close);
    m_noticeSlot->addWidget(m_notice);
}

// Finds the machine by exact origin and gives its name; an unknown origin, or a page without a
// threads model, gives no name.
std::optional<QString> MacNeedsPage::machineName(const QString& origin) const
{
    if (!m_threads)
        return std::nullopt;
    for (const MachineInfo& machine : m_threads->history().machines()) {
        if (machine.origin == origin)
            return machine.name;
    }
    return std::nullopt;
}

QList<MacApprovalCardView*> MacNeedsPage::approvalCards() const
{
    return m_approvalCards.rows();
}

QList<MacNeedsCard*> MacNeedsPage::waitingCards() const
{
    return m_waitingCards.rows();
}

QList<MacNeedsCard*> MacNeedsPage::snoozedCards() const
{
    return m_snoozedCards.rows();
}

void MacNeedsPage::refreshNow()
{
    // The flag covers calls that do not come from the button, which is disabled meanwhile.
    if (m_refreshing)
        return;
    // Flag and button change before the task starts, so that the reset in refreshOnce() comes
    // after them however soon the task ends.
    m_refreshing = true;
    m_refresh->setEnabled(false);
    // Runs to its end even when the page goes meanwhile.
    AsyncTask::start("needs refresh", [page = QPointer(this), attention = m_attention](CancelToken token) {
        return refreshOnce(page, attention, std::move(token), true);
    });
}

// Shared by the button and by showing the page. Only the button's run resets the flag and the
// button; otherwise a run started by showing the page could enable the button while the button's
// own run is still going.
QCoro::Task<> MacNeedsPage::refreshOnce(QPointer<MacNeedsPage> page, QPointer<MacAttentionModel> attention,
                                        CancelToken token, bool byButton)
{
    if (attention)
        co_await attention->refresh(std::move(token));
    // The page is tested after the wait, not before, since it may have been destroyed in between.
    if (page && byButton) {
        page->m_refreshing = false;
        page->m_refresh->setEnabled(true);
    }
}

// Not a coroutine itself: it assembles the flow and passes on the task from AnswerFlow::run(). The
// notice target is the attention model, whose notice this page shows.
QCoro::Task<> MacNeedsPage::answerApproval(QPointer<MacAttentionModel> attention, MacApprovalRequest approval,
                                           bool approve)
{
    return AnswerFlow::run({[attention, approval, approve] { return deliver(attention, approval, approve); },
                            AnswerFlow::noticeOf(attention), attention});
}

// Reports no failure text of its own: the result is empty both after the model's answer and when
// the model has already gone.
QCoro::Task<std::optional<QString>> MacNeedsPage::deliver(QPointer<MacAttentionModel> attention,
                                                          MacApprovalRequest approval, bool approve)
{
    if (attention)
        co_await attention->answerApproval(std::move(approval), approve);
    co_return std::nullopt;
}

void MacNeedsPage::openThread(const InboxThread& item)
{
    if (!m_attention || !m_threads)
        return;
    // The inbox item is matched against the rows the thread history makes from the hub's sessions,
    // because the threads model selects a session card and not an inbox item.
    const QList<SessionCard> rows = m_threads->history().displayRows(m_threads->hub().sessions());
    m_threads->select(m_attention->sessionCard(item, rows));
    // The thread is selected before the page opens. Without a panel in the environment the
    // selection still happens and no page opens.
    if (MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this))
        panel->open(MacPanelPage::thread, u"needs-row"_s);
}

void MacNeedsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ends the run of an earlier showing first, so that the member tracks just the latest one.
    m_showingRefresh.cancel();
    m_showingRefresh = AsyncTask::start("needs page refresh", [page = QPointer(this), attention = m_attention](CancelToken token) {
        return refreshOnce(page, attention, std::move(token), false);
    });
}

// Only the refresh tied to showing is cancelled; one the user asked for with the button carries on
// while the page is hidden.
void MacNeedsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_showingRefresh.cancel();
}
