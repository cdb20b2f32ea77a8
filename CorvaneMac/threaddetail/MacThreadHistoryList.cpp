#include "threaddetail/MacThreadHistoryList.h"

#include "contentviews/MacThreadAttachmentImageView.h"
#include "design/LayoutMetrics.h"
#include "design/MacAccentPair.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacMotion.h"
#include "design/MacPaletteAliases.h"
#include "design/MacProgressGlyph.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "threaddetail/MacPendingBubble.h"
#include "threaddetail/MacThreadBubble.h"
#include "threaddetail/MacThreadContextStrip.h"
#include "threaddetail/MacThreadDelegatedSummary.h"
#include "threaddetail/MacThreadScrollWatcher.h"
#include "threaddetail/ThreadActionRun.h"
#include "threads/ConfirmationTarget.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <numeric>

using namespace Qt::StringLiterals;
namespace Palette = MacThreadPalette;

namespace {

constexpr int ContentPadding = 12;
constexpr int RowSpacing = 11;
constexpr int StatePadding = 40;
constexpr int CardImageSpacing = 6;
constexpr int SummaryTopPadding = 2;
constexpr int BottomRowHeight = 1;
constexpr int PillBottomGap = 10;
// A lazy message row's height until it is built.
constexpr int PlaceholderHeight = 64;

QWidget* column(QWidget* parent, QVBoxLayout*& layout, int spacing)
{
    auto* box = new QWidget(parent);
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// Interrupts the running turn on the user's word; a failure becomes the thread's notice.
QCoro::Task<> interrupt(QPointer<MacThreadModel> model, UserConfirmation confirmed)
{
    // Named: a lambda that owns captures must not stand in the awaiting expression.
    ThreadOperation interrupting = [confirmed](MacThreadModel& thread) {
        return thread.performAction(u"interrupt"_s, std::nullopt, confirmed);
    };
    co_await runThreadAction(std::move(model), std::move(interrupting));
}

RowInk accentFill()
{
    return [](const MacControlEnvironment& environment) { return MacAccentPair::of(environment).fill; };
}

RowInk accentText()
{
    return [](const MacControlEnvironment& environment) { return MacAccentPair::of(environment).text; };
}

}  // namespace

QWidget* MacThreadHistoryList::MessageRow::widget() const
{
    return bubble ? static_cast<QWidget*>(bubble) : placeholder;
}

MacThreadHistoryList::MacThreadHistoryList(MacThreadModel* model, MacThreadsModel* threads,
                                           MacThreadAttachmentCache& cache, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_threads(threads)
    , m_cache(cache)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_rows(new QVBoxLayout(m_content))
    , m_contextStrip(new MacThreadContextStrip(m_content))
    , m_loading(buildLoading())
    , m_empty(buildEmpty())
    , m_messageBox(column(m_content, m_messageRows, RowSpacing))
    , m_cardImageBox(column(m_content, m_cardImageRows, CardImageSpacing))
    , m_pendingBox(column(m_content, m_pendingRows, RowSpacing))
    , m_running(buildRunning())
    , m_summary(new MacThreadDelegatedSummary(m_content))
{
    setObjectName(u"thread-history"_s);
    m_bubbles.setColumn(m_messageRows);
    m_cardImages.setColumn(m_cardImageRows, Qt::AlignLeft);
    m_pendingBubbles.setColumn(m_pendingRows);
    m_rows->setContentsMargins(ContentPadding, ContentPadding, ContentPadding, ContentPadding);
    m_rows->setSpacing(RowSpacing);
    auto* bottom = new QWidget(m_content);
    bottom->setObjectName(u"thread-history-bottom"_s);
    bottom->setFixedHeight(BottomRowHeight);
    auto* summaryHolder = new QWidget(m_content);
    auto* summaryLayout = new QVBoxLayout(summaryHolder);
    summaryLayout->setContentsMargins(0, SummaryTopPadding, 0, 0);
    summaryLayout->addWidget(m_summary);
    for (QWidget* row : {static_cast<QWidget*>(m_contextStrip), m_loading, m_empty, m_messageBox, m_cardImageBox,
                         m_pendingBox, m_running, summaryHolder, bottom})
        m_rows->addWidget(row);
    // Rows stand at the top of a short history. Not by aligning the column: an aligned column is
    // held to its size hint, shorter than wrapped rows need, and would clip them.
    m_rows->addStretch(1);
    summaryHolder->setVisible(false);

    m_scroll->setObjectName(u"thread-history-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_content);
    // Clear all through: the panel's surface shows. Setting the widget turned its filling on.
    m_content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    buildPill();

    m_scrollMotion.setTargetObject(m_scroll->verticalScrollBar());
    m_scrollMotion.setPropertyName("value");
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Before the watcher hears the new range: while at the bottom, the newest row stays in view.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_atBottom && m_scrollMotion.state() != QAbstractAnimation::Running)
            bar->setValue(maximum);
        materializeNearView();
    });
    connect(bar, &QScrollBar::valueChanged, this, &MacThreadHistoryList::materializeNearView);
    m_watcher = new MacThreadScrollWatcher(bar, this);
    connect(m_watcher, &MacThreadScrollWatcher::atBottomChanged, this, &MacThreadHistoryList::setAtBottom);
    connect(m_pill, &QAbstractButton::clicked, this, &MacThreadHistoryList::jumpToBottom);
    connect(m_stop, &QAbstractButton::clicked, this, &MacThreadHistoryList::requestStop);
    connect(m_summary, &MacThreadDelegatedSummary::expandedChanged, this, &MacThreadHistoryList::setDelegatesExpanded);
    connect(m_summary, &MacThreadDelegatedSummary::activityExpandedChanged, this,
            [this](bool expanded) { m_activityExpanded = expanded; });
    connect(m_summary, &MacThreadDelegatedSummary::openDelegateRequested, this, &MacThreadHistoryList::openDelegate);
    if (m_model)
        connect(m_model, &MacThreadModel::changed, this, &MacThreadHistoryList::refresh);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
    refresh();
}

QWidget* MacThreadHistoryList::buildLoading()
{
    auto* row = new QWidget(m_content);
    row->setObjectName(u"thread-loading"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, StatePadding, 0, StatePadding);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(new MacProgressGlyph(row));
    auto* text = new TextView({12.5, QFont::Normal}, paletteInk(Palette::secondaryInk), row);
    text->setText(localized("Reading this thread…"));
    layout->addWidget(text);
    layout->addStretch(1);
    row->setAccessibleName(text->text());
    return row;
}

QWidget* MacThreadHistoryList::buildEmpty()
{
    auto* block = new QWidget(m_content);
    block->setObjectName(u"thread-empty"_s);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, StatePadding, 0, StatePadding);
    layout->setSpacing(6);
    m_emptySymbol = new SymbolView(u"text.bubble"_s, 22, paletteInk(Palette::tertiaryInk), block);
    m_emptyText = new TextView({12.5, QFont::Normal}, paletteInk(Palette::secondaryInk), block);
    layout->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    return block;
}

QWidget* MacThreadHistoryList::buildRunning()
{
    auto* row = new QWidget(m_content);
    row->setObjectName(u"thread-running"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_working = new SurfaceBox({RowShape::capsule(), surfaceInk(Palette::surface, 1, Palette::ink, 0.06),
                                paletteInk(Palette::separator)},
                               row);
    m_working->setObjectName(u"thread-working"_s);
    auto* working = new QHBoxLayout(m_working);
    working->setContentsMargins(11, 7, 11, 7);
    working->setSpacing(7);
    working->addWidget(new MacProgressGlyph(m_working));
    auto* text = new TextView({11.5, QFont::Medium}, paletteInk(Palette::secondaryInk), m_working);
    text->setText(localized("Working…"));
    working->addWidget(text);
    m_working->setAccessibleName(text->text());

    m_stop = new RowButton({RowShape::capsule(), noInk(), paletteInk(Palette::danger, 0.45)}, row);
    m_stop->setObjectName(u"thread-stop"_s);
    m_stop->setToolTip(localized("Stop current turn"));
    m_stop->setAccessibleName(localized("Stop"));
    auto* stop = new QHBoxLayout(m_stop);
    stop->setContentsMargins(9, 6, 9, 6);
    stop->setSpacing(4);
    stop->addWidget(m_stop->labelPart(new SymbolView(u"stop.fill"_s, 9.5, paletteInk(Palette::danger), m_stop)));
    auto* label = m_stop->labelPart(new TextView({11, QFont::DemiBold}, paletteInk(Palette::danger), m_stop));
    label->setText(localized("Stop"));
    stop->addWidget(label);
    MacInteractiveRegions::setInteractive(m_stop);

    layout->addWidget(m_working);
    layout->addWidget(m_stop);
    layout->addStretch(1);
    return row;
}

void MacThreadHistoryList::buildPill()
{
    m_pill = new RowButton({RowShape::capsule(), accentFill()}, this);
    m_pill->setObjectName(u"thread-unread"_s);
    auto* row = new QHBoxLayout(m_pill);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(5);
    row->addWidget(m_pill->labelPart(new SymbolView(u"arrow.down"_s, 10.5, accentText(), m_pill)));
    m_pillText = m_pill->labelPart(new TextView({11.5, QFont::DemiBold, true}, accentText(), m_pill));
    row->addWidget(m_pillText);
    auto* shadow = new QGraphicsDropShadowEffect(m_pill);
    shadow->setColor(QColor(0, 0, 0, qRound(0.24 * 255)));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    m_pill->setGraphicsEffect(shadow);
    m_pill->hide();
    MacInteractiveRegions::setInteractive(m_pill);
}

void MacThreadHistoryList::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    const qreal opacity = MacPageNotice::washOpacity(m_environment.glass);
    m_stop->setSurface({RowShape::capsule(), paletteInk(Palette::dangerWash, opacity),
                        paletteInk(Palette::danger, 0.45)});
    placePill();
}

void MacThreadHistoryList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePill();
    materializeNearView();
}

void MacThreadHistoryList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Lazy rows wait until the list is shown; once laid out, those near the view are built.
    QTimer::singleShot(0, this, &MacThreadHistoryList::materializeNearView);
}

void MacThreadHistoryList::placePill()
{
    m_pill->adjustSize();
    const QSize size = m_pill->sizeHint();
    m_pill->setGeometry((width() - size.width()) / 2, height() - PillBottomGap - size.height(), size.width(),
                        size.height());
    m_pill->raise();
}

void MacThreadHistoryList::refresh()
{
    if (!m_model)
        return;
    refreshContext();
    refreshMessages();
    refreshCardImages();
    refreshPending();
    refreshRunning();
    refreshSummary();
    refreshState();
}

void MacThreadHistoryList::refreshContext()
{
    const std::optional<Z5Detail>& detail = m_model->z5Detail();
    if (detail) {
        m_contextStrip->setDetail(*detail);
        m_contextStrip->setBrand(HistoryRules::agentBrand(m_model->card(), detail));
    }
    m_contextStrip->setVisible(detail && m_contextStrip->isShown());
}

void MacThreadHistoryList::refreshState()
{
    const bool loaded = m_model->loaded();
    const bool nothing = m_model->messages().isEmpty() && m_model->pending().isEmpty() && !m_model->problem();
    m_loading->setVisible(!loaded);
    m_empty->setVisible(loaded && nothing);
    const bool readable = m_model->card().readable;
    m_emptySymbol->setSymbol(readable ? u"text.bubble"_s : u"lock.rectangle"_s);
    m_emptyText->setText(readable ? localized("No messages yet.") : localized("History unavailable for this session."));
    m_empty->setAccessibleName(m_emptyText->text());
}

MacThreadBubble* MacThreadHistoryList::makeBubble()
{
    auto* bubble = new MacThreadBubble(m_cache, m_messageBox);
    ++m_rowsBuilt;
    connect(bubble, &MacThreadBubble::toggleExpandRequested, this,
            [this, bubble] { toggleExpand(bubble->message().id); });
    connect(bubble, &MacThreadBubble::inspectImageRequested, this, &MacThreadHistoryList::inspectImage);
    connect(bubble, &MacThreadBubble::openDelegateRequested, this, &MacThreadHistoryList::openDelegate);
    return bubble;
}

void MacThreadHistoryList::refreshBubble(MacThreadBubble& bubble, const ThreadMessage& message, qsizetype index)
{
    const SessionCard& card = m_model->card();
    const std::optional<Z5Detail>& detail = m_model->z5Detail();
    const MacHubModel* hub = m_model->hub();
    bubble.setMessage(message);
    bubble.setAgent(HistoryRules::agentLabel(card, detail), HistoryRules::agentBrand(card, detail));
    bubble.setImageSource({card.origin, card.thread, m_model->bornGeneration(),
                           hub ? hub->client() : std::nullopt});
    bubble.setExpanded(m_expansion.isExpanded(message, index, m_model->messages().size()));
    bubble.setCanOpenDelegates(m_threads != nullptr);
}

void MacThreadHistoryList::materialize(MessageRow& row, const ThreadMessage& message, qsizetype index)
{
    if (row.bubble)
        return;
    row.bubble = makeBubble();
    refreshBubble(*row.bubble, message, index);
    if (row.placeholder) {
        delete m_messageRows->replaceWidget(row.placeholder, row.bubble);  // the placeholder's item
        delete row.placeholder;
        row.placeholder = nullptr;
    }
}

void MacThreadHistoryList::refreshMessages()
{
    const QList<ThreadMessage>& messages = m_model->messages();
    const bool lazy = messages.size() >= LazyFrom;
    // By position: a bubble's expansion depends on where its message stands.
    QList<qsizetype> positions(messages.size());
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    m_bubbles.sync(
        positions, [&messages](qsizetype index) { return messages[index].id; },
        [this, &messages, lazy](qsizetype index) {
            MessageRow row;
            if (lazy) {
                row.placeholder = new QWidget(m_messageBox);
                row.placeholder->setFixedHeight(PlaceholderHeight);
            } else {
                materialize(row, messages[index], index);
            }
            return row;
        },
        [this, &messages, lazy](MessageRow& row, qsizetype index) {
            if (row.bubble)
                refreshBubble(*row.bubble, messages[index], index);
            else if (!lazy)
                materialize(row, messages[index], index);
        });
    m_messageBox->setVisible(!messages.isEmpty());

    // Once when first shown, with the old list the new one; then on every change.
    if (!m_messagesSeen || messages != m_shownMessages) {
        const QList<ThreadMessage> before = m_messagesSeen ? std::exchange(m_shownMessages, messages) : messages;
        m_shownMessages = messages;
        m_messagesSeen = true;
        messagesChanged(before, messages);
    }
    if (lazy)
        QTimer::singleShot(0, this, &MacThreadHistoryList::materializeNearView);
}

void MacThreadHistoryList::materializeNearView()
{
    // Not before the rows stand where they will be seen: a list not shown yet has laid out none. Nor
    // before the rows follow the messages, at the refresh that comes with their change.
    if (m_materializing || m_scrollPending || !isVisible() || !m_model || m_model->messages().size() < LazyFrom
        || m_bubbles.size() != m_model->messages().size())
        return;
    m_materializing = true;
    flushLayouts();
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const int reach = m_scroll->viewport()->height();
    const int top = bar->value() - reach;
    const int bottom = bar->value() + 2 * reach;
    const QList<ThreadMessage>& messages = m_model->messages();
    // What the user sees stays put while rows above it grow from their placeholders.
    QWidget* anchor = nullptr;
    int anchorOffset = 0;
    for (qsizetype index = 0; index < messages.size(); ++index) {
        QWidget* widget = m_bubbles[index].widget();
        if (widget && m_messageBox->y() + widget->geometry().bottom() >= bar->value()) {
            anchor = widget;
            anchorOffset = m_messageBox->y() + widget->y() - bar->value();
            break;
        }
    }
    bool built = false;
    for (qsizetype index = 0; index < messages.size(); ++index) {
        MessageRow& row = m_bubbles[index];
        if (row.bubble)
            continue;
        const QRect frame = row.placeholder->geometry().translated(0, m_messageBox->y());
        if (frame.bottom() >= top && frame.top() <= bottom) {
            const bool anchorGone = anchor == row.placeholder;
            materialize(row, messages[index], index);
            if (anchorGone)
                anchor = row.bubble;
            built = true;
        }
    }
    m_materializing = false;
    if (!built || m_atBottom)
        return;
    QTimer::singleShot(0, this, [this, anchor = QPointer<QWidget>(anchor), anchorOffset] {
        if (!anchor || m_atBottom)
            return;
        // The new rows' heights reach the column above the list only after further layout passes.
        flushLayouts();
        m_scroll->verticalScrollBar()->setValue(m_messageBox->y() + anchor->y() - anchorOffset);
    });
}

void MacThreadHistoryList::refreshCardImages()
{
    QList<ThreadContentBlock> blocks;
    for (const MacThreadRichCard& card : m_model->richCards())
        blocks += card.imageBlocks;
    const SessionCard& card = m_model->card();
    const MacHubModel* hub = m_model->hub();
    const auto inputsOf = [&](const ThreadContentBlock& block) {
        return MacThreadAttachmentImageInputs{block, card.origin, card.thread, m_model->bornGeneration(),
                                              hub ? hub->client() : std::nullopt, false};
    };
    m_cardImages.sync(
        blocks, [](const ThreadContentBlock& block) { return block.id(); },
        [this, &inputsOf](const ThreadContentBlock& block) {
            auto* view = new MacThreadAttachmentImageView(m_cache, inputsOf(block), m_cardImageBox);
            ++m_rowsBuilt;
            connect(view, &MacThreadAttachmentImageView::inspectRequested, this, &MacThreadHistoryList::inspectImage);
            return view;
        },
        [&inputsOf](MacThreadAttachmentImageView* view, const ThreadContentBlock& block) {
            view->setInputs(inputsOf(block));
        });
    m_cardImageBox->setVisible(!m_cardImages.isEmpty());
}

void MacThreadHistoryList::refreshPending()
{
    const QList<PendingMessage>& pending = m_model->pending();
    m_pendingBubbles.sync(
        pending, [](const PendingMessage& entry) { return entry.id; },
        [this](const PendingMessage& entry) {
            auto* bubble = new MacPendingBubble(entry, m_pendingBox);
            bubble->setObjectName(u"pending-%1"_s.arg(entry.id));
            ++m_rowsBuilt;
            const qint64 id = entry.id;
            connect(bubble, &MacPendingBubble::confirmRequested, this, [this, id] {
                if (m_model)
                    m_model->confirmPending(id);
            });
            connect(bubble, &MacPendingBubble::retryRequested, this, [this, id] {
                if (m_model)
                    m_model->retryPending(id);
            });
            return bubble;
        },
        [](MacPendingBubble* bubble, const PendingMessage& entry) { bubble->setPending(entry); });
    m_pendingBox->setVisible(!pending.isEmpty());
    QList<qint64> ids;
    for (const PendingMessage& entry : pending)
        ids.append(entry.id);
    if (ids != m_shownPendingIds) {
        m_shownPendingIds = ids;
        if (m_atBottom)
            scrollToBottom();
    }
}

void MacThreadHistoryList::refreshRunning()
{
    m_running->setVisible(m_model->isRunning());
    m_stop->setVisible(m_model->canInterrupt());
    m_stop->setEnabled(!m_model->actionBusy());
}

void MacThreadHistoryList::refreshSummary()
{
    const std::optional<Z5Detail>& detail = m_model->z5Detail();
    const QList<Z5Detail::Event> activity = detail && detail->activity ? *detail->activity : QList<Z5Detail::Event>();
    const QList<ThreadDelegate>& delegates = m_model->delegates();
    const bool shown = !delegates.isEmpty() || !activity.isEmpty();
    if (shown) {
        m_summary->setDelegates(delegates);
        m_summary->setActivity(activity);
        m_summary->setTurns(HistoryRules::turns(m_model->messages(), delegates));
        m_summary->setCanOpenDelegates(m_threads != nullptr);
        m_summary->setExpanded(m_delegatesExpanded);
        m_summary->setActivityExpanded(m_activityExpanded);
    }
    m_summary->parentWidget()->setVisible(shown);
}

void MacThreadHistoryList::messagesChanged(const QList<ThreadMessage>& before, const QList<ThreadMessage>& now)
{
    if (now.isEmpty())
        return;
    if (m_hasShownInitialHistory && !m_atBottom) {
        setUnread(m_unread + int(HistoryRules::newMessageCount(before, now)));
        return;
    }
    m_hasShownInitialHistory = true;
    scrollToBottom();
}

void MacThreadHistoryList::setAtBottom(bool atBottom)
{
    if (atBottom == m_atBottom)
        return;
    m_atBottom = atBottom;
    if (atBottom)
        setUnread(0);
}

void MacThreadHistoryList::setUnread(int unread)
{
    if (unread == m_unread)
        return;
    m_unread = unread;
    m_pillText->setText(localized("%1 new").arg(unread));
    m_pill->setAccessibleName(localized("%1 new messages").arg(unread));
    m_pill->setVisible(unread >= 1);
    placePill();
}

void MacThreadHistoryList::setDelegatesExpanded(bool expanded)
{
    if (expanded == m_delegatesExpanded)
        return;
    m_delegatesExpanded = expanded;
    if (expanded)
        QTimer::singleShot(0, this, &MacThreadHistoryList::scrollToBottomAnimated);
}

void MacThreadHistoryList::toggleExpand(const QString& messageId)
{
    if (!m_model)
        return;
    const QList<ThreadMessage>& messages = m_model->messages();
    bool toggled = false;
    for (qsizetype index = 0; index < messages.size(); ++index) {
        if (messages[index].id != messageId)
            continue;
        if (!toggled)
            m_expansion.toggle(messageId, m_expansion.isExpanded(messages[index], index, messages.size()));
        toggled = true;
        // Every message of that id follows its expansion.
        if (index < m_bubbles.size() && m_bubbles[index].bubble)
            refreshBubble(*m_bubbles[index].bubble, messages[index], index);
    }
}

void MacThreadHistoryList::openDelegate(const ThreadDelegate& delegate)
{
    if (!m_threads || !m_model)
        return;
    if (const std::optional<SessionCard> card = HistoryRules::delegateCard(delegate, m_model->card()))
        m_threads->openSubthread(*card);
}

void MacThreadHistoryList::inspectImage(const QImage& image, const QString& title)
{
    if (m_model)
        m_model->setLightbox(MacThreadLightboxItem{QUuid::createUuid(), image, title});
}

void MacThreadHistoryList::requestStop()
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    if (!panel || !m_model)
        return;
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Stop this turn?");
    confirmation.message = localized("The running agent turn will be interrupted.");
    confirmation.target = confirmationTarget(m_model->card());
    confirmation.confirm = localized("Stop");
    confirmation.cancel = localized("Cancel");
    confirmation.destructive = true;
    confirmation.commitConfirmed = [model = m_model](UserConfirmation confirmed) {
        AsyncTask::start("interrupt turn", [model, confirmed](CancelToken) { return interrupt(model, confirmed); });
    };
    panel->present(std::move(confirmation));
}

void MacThreadHistoryList::jumpToBottom()
{
    scrollToBottom();
    setUnread(0);
}

MacThreadBubble* MacThreadHistoryList::bubble(const QString& messageId) const
{
    return m_bubbles.value(messageId).bubble;
}

MacPendingBubble* MacThreadHistoryList::pendingBubble(qint64 id) const
{
    return m_pendingBubbles.value(id);
}

QList<MacThreadAttachmentImageView*> MacThreadHistoryList::cardImages() const
{
    return m_cardImages.rows();
}

void MacThreadHistoryList::flushLayouts()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void MacThreadHistoryList::scrollToBottom()
{
    // After the rows just changed have been laid out.
    m_scrollPending = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollPending = false;
        m_scrollMotion.stop();
        flushLayouts();
        QScrollBar* bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
        materializeNearView();
    });
}

void MacThreadHistoryList::scrollToBottomAnimated()
{
    if (m_environment.lowResource || MacEnvironment::value<MacReduceMotionKey>(this)) {
        scrollToBottom();
        return;
    }
    flushLayouts();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    m_scrollMotion.stop();
    m_scrollMotion.setDuration(ScrollMilliseconds);
    m_scrollMotion.setEasingCurve(MacMotion::easeOut());
    m_scrollMotion.setStartValue(bar->value());
    m_scrollMotion.setEndValue(bar->maximum());
    m_scrollMotion.start();
}
