/*
 * Stacks a thread's open prompts in three groups, approvals, question requests and the card
 * question, inside a scroller that is as high as its content up to an optional bound. Each change
 * of the thread model runs refresh(), which filters out what has expired, syncs the cards, spaces
 * the groups and hides the view when nothing is left. Every path that can alter the content's
 * height or the width ends in fitHeight(), which sets the view's own height.
 */
#include "attentionviews/MacThreadPromptsView.h"

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacApprovalCardView.h"
#include "attentionviews/MacInlineRichCardAskView.h"
#include "attentionviews/MacZ5QuestionCard.h"
#include "attentionviews/detail/AnswerFlow.h"
#include "platform/Clock.h"
#include "threads/MacThreadModel.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int Spacing = 8;
constexpr int SidePadding = 12;
constexpr int BottomPadding = 7;

// A group of the stack: its prompts 8 apart; the groups themselves are spaced by their margins.
QVBoxLayout* group(QVBoxLayout* stack)
{
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(Spacing);
    stack->addLayout(rows);
    return rows;
}

}  // namespace

// A bound of zero or less is dropped and means no bound, so fitHeight() never has to deal with a
// height that leaves no room.
MacThreadPromptsView::MacThreadPromptsView(MacThreadModel* model, MacAttentionModel* attention,
                                           std::optional<qreal> maxHeight, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_attention(attention)
    , m_maxHeight(maxHeight && *maxHeight > 0 ? maxHeight : std::nullopt)
    , m_clock(clock)
    , m_scroll(new QScrollArea(this))
    , m_stack(new QWidget)
{
    setObjectName(u"thread-prompts"_s);
    // The vertical policy is fixed because fitHeight() decides the height; the surrounding layout
    // only gives the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setObjectName(u"thread-prompts-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(m_stack);
    stack->setContentsMargins(SidePadding, 0, SidePadding, BottomPadding);
    // No spacing here, since an empty group would get its share as well; refresh() sets the gaps
    // as top margins instead.
    stack->setSpacing(0);
    // The order of these calls is the order on screen.
    m_approvalRows = group(stack);
    m_z5Rows = group(stack);
    m_askRow = group(stack);
    m_approvalCards.setColumn(m_approvalRows);
    m_z5Cards.setColumn(m_z5Rows);
    m_scroll->setWidget(m_stack);
    // The surface below shows through around the prompts.
    m_stack->setAutoFillBackground(false);
    // New prompts show, and prompts change their height, after the layout asked for it again.
    m_stack->installEventFilter(this);
    // Every change of a published field redraws, which also drops what expired meanwhile.
    if (m_model)
        connect(m_model, &MacThreadModel::changed, this, &MacThreadPromptsView::refresh);
    refresh();
}

// Keeps pending approvals whose expiry, in seconds, lies strictly after now: one that expires at
// 1000 shows at 999.5 and is gone at 1000.
QList<MacApprovalRequest> MacThreadPromptsView::visibleApprovals(const QList<MacApprovalRequest>& approvals, double now)
{
    QList<MacApprovalRequest> visible;
    for (const MacApprovalRequest& approval : approvals) {
        if (approval.state == u"pending"_s && double(approval.expiresAt) > now)
            visible.append(approval);
    }
    return visible;
}

void MacThreadPromptsView::refresh()
{
    const double now = m_clock.wallSeconds();
    const QList<MacApprovalRequest> approvals =
        m_model ? visibleApprovals(m_model->pendingApprovals(), now) : QList<MacApprovalRequest>();
    const QList<Z5Questions::Request> requests = m_model ? m_model->z5Questions() : QList<Z5Questions::Request>();
    const std::optional<QString> machine = m_model ? m_model->card().machine : std::nullopt;
    // The approval cards are kept by id, and a kept card takes only the machine name; the request
    // it was made with stays.
    m_approvalCards.sync(
        approvals, [](const MacApprovalRequest& approval) { return approval.id; },
        [this, machine](const MacApprovalRequest& approval) {
            return new MacApprovalCardView(
                approval, machine,
                [model = m_model, attention = m_attention, approval](bool approve) {
                    return answerApproval(model, attention, approval, approve);
                },
                m_clock);
        },
        [machine](MacApprovalCardView* card, const MacApprovalRequest&) { card->setMachineName(machine); });
    // Here a kept card takes the new request whole, so a changed request under the same id is
    // shown without making a new card.
    m_z5Cards.sync(
        requests, [](const Z5Questions::Request& request) { return request.requestId; },
        [this](const Z5Questions::Request& request) { return new MacZ5QuestionCard(request, m_model, m_attention); },
        [](MacZ5QuestionCard* card, const Z5Questions::Request& request) { card->setRequest(request); });
    // Runs before the margins are set, because the loop below needs to know whether the card
    // question is there.
    refreshAsk();
    // Spacing only between groups that hold something.
    bool above = false;
    // A group gets a top margin only if it is filled and a filled one stands above it. With
    // approvals, no question requests and a card question, the margins are 0, 0 and 8.
    for (QVBoxLayout* rows : {m_approvalRows, m_z5Rows, m_askRow}) {
        // The card question hides itself at its deadline, before the model drops it.
        const bool filled = rows == m_askRow ? m_ask && !m_ask->isHidden() : rows->count() > 0;
        rows->setContentsMargins(0, filled && above ? Spacing : 0, 0, 0);
        above = above || filled;
    }
    // Drops the cached sizes, so that fitHeight() measures with the new cards and margins.
    m_stack->layout()->invalidate();
    // After the loop the flag says whether any group is filled.
    setVisible(above);
    fitHeight();
}

// Shows at most one card question, and replaces its widget when the question differs from the one
// shown.
void MacThreadPromptsView::refreshAsk()
{
    std::optional<MacAttentionAsk> ask = m_model ? m_model->pendingAsk() : std::nullopt;
    // The deadline is turned from milliseconds into seconds to match the clock: 5500 becomes 5.5.
    // A question whose deadline is exactly now counts as expired.
    if (ask && !(ask->expiresAt.toMSecsSinceEpoch() / 1000.0 > m_clock.wallSeconds()))
        ask.reset();
    // An equal question keeps its widget, and with it the state the widget holds, through changes
    // elsewhere in the thread.
    if (m_ask && ask && m_ask->ask() == *ask)
        return;
    delete m_ask;
    m_ask = nullptr;
    if (!ask)
        return;
    m_ask = new MacInlineRichCardAskView(*ask, m_model, m_attention, m_clock);
    // The filter lets the view notice when the question hides itself; a new widget needs it each
    // time.
    m_ask->installEventFilter(this);
    m_askRow->addWidget(m_ask);
}

// A Hide event also reaches the question when a parent is hidden. isHidden() tells the two apart,
// being true only when the question itself was hidden, so hiding the whole view does not queue a
// refresh.
bool MacThreadPromptsView::eventFilter(QObject* watched, QEvent* event)
{
    // The question hid itself at its deadline: drop it once its hiding is done.
    if (watched == m_ask && event->type() == QEvent::Hide && m_ask->isHidden())
        QMetaObject::invokeMethod(this, &MacThreadPromptsView::refresh, Qt::QueuedConnection);
    if (watched == m_stack && event->type() == QEvent::LayoutRequest) {
        const bool handled = QWidget::eventFilter(watched, event);
        fitHeight();
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

// Lists the cards from top to bottom, group by group, in the order the user sees them.
QList<QWidget*> MacThreadPromptsView::prompts() const
{
    QList<QWidget*> shown;
    for (const QVBoxLayout* group : {m_approvalRows, m_z5Rows, m_askRow}) {
        for (int i = 0; i < group->count(); ++i)
            shown.append(group->itemAt(i)->widget());
    }
    return shown;
}

// Reads the answer from the policy that fitHeight() last set, so it says whether the content
// exceeded the bound then.
bool MacThreadPromptsView::scrolls() const
{
    return m_scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

void MacThreadPromptsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

// Setting the height can bring a resize event, which calls this again. The width is the same then,
// so the same height comes out and the chain ends.
void MacThreadPromptsView::fitHeight()
{
    QLayout* stack = m_stack->layout();
    // Brings the stack's layout up to date before it is measured.
    stack->activate();
    // A view not yet laid out may have no width; 1 keeps the measurement meaningful.
    const int width = std::max(1, this->width());
    // Wrapping text makes the height depend on the width. The total includes the stack's margins,
    // so a view 320 wide measures its cards at 296.
    const int natural = stack->hasHeightForWidth() ? stack->totalHeightForWidth(width) : stack->totalSizeHint().height();
    // Rounds down so as not to exceed the bound: 300.7 gives 300. Without a bound the natural
    // height is its own limit and fits.
    const int bound = m_maxHeight ? int(std::floor(*m_maxHeight)) : natural;
    // The natural height while it fits; else exactly the bound, scrolling.
    const bool fits = natural <= bound;
    m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setFixedHeight(fits ? natural : bound);
    // A height set while a hidden view takes its first size reaches no layout: Qt drops the resize
    // made inside that size's own event. The scroller follows here too.
    m_scroll->setGeometry(rect());
}

// Delivers through the thread model, whose notice takes a failure, while the attention model is
// handed to the flow as well.
QCoro::Task<> MacThreadPromptsView::answerApproval(QPointer<MacThreadModel> model, QPointer<MacAttentionModel> attention,
                                                   MacApprovalRequest approval, bool approve)
{
    AnswerFlow flow{[model, approval, approve] { return deliver(model, approval, approve); }, AnswerFlow::noticeOf(model),
                    attention};
    // The thread's notice of an earlier action stays until this one fails.
    flow.clearsNoticeFirst = false;
    return AnswerFlow::run(std::move(flow));
}

// Gives no failure text, whether the model answered or had already gone.
QCoro::Task<std::optional<QString>> MacThreadPromptsView::deliver(QPointer<MacThreadModel> model,
                                                                  MacApprovalRequest approval, bool approve)
{
    if (model)
        co_await model->answerApproval(std::move(approval), approve);
    co_return std::nullopt;
}
