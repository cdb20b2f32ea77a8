/*
 * Builds the new-thread page and ties it to a form model that it shares with its tasks. The first
 * show starts loading the machines; the model's changed signal then drives refresh, which picks
 * one of three views and updates the destination, the notices and the footer button. The message
 * travels both ways, with m_syncingMessage stopping the echo. Pressing the button starts a task
 * that holds the form strongly and the threads model and panel weakly, so it can finish after the
 * page has gone.
 */
#include "threadlist/MacNewThreadPage.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacFieldFrame.h"
#include "design/MacGrowingTextEdit.h"
#include "design/MacPaletteAliases.h"
#include "design/MacPanelFooter.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacProgressGlyph.h"
#include "design/MacTextLabel.h"
#include "platform/StringTable.h"
#include "design/MacCardLabel.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPageNoticeSlot.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "threadlist/MacNewThreadDestination.h"
#include "threads/MacNewThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int ContentHorizontalPadding = 14;
constexpr int ContentVerticalPadding = 12;
constexpr int ContentSpacing = 12;
constexpr int LoadingSpacing = 8;
constexpr qreal LoadingPoints = 12.5;
constexpr int LoadingPadding = 48;
constexpr int SectionSpacing = 6;
constexpr int CaptionPadding = 2;
constexpr qreal MessageRadius = 10;

const MacGrowingTextEdit::Metrics MessageMetrics{.textPoints = 12.5,
                                                 .horizontalPadding = 10,
                                                 .verticalPadding = 10,
                                                 .minimumHeight = 96,
                                                 .minimumLines = 4,
                                                 .maximumLines = 8};

// The form's last owner may be a task that is finishing inside the form's own coroutine: the form
// goes once that has unwound.
void deleteOnNextTurn(MacNewThreadModel* form)
{
    // The form is the context object as well, so the deletion runs from the event loop of the
    // form's own thread, after the present call stack has returned.
    QMetaObject::invokeMethod(form, [form] { delete form; }, Qt::QueuedConnection);
}

}  // namespace

MacNewThreadPage::MacNewThreadPage(MacHubModel* hub, MacThreadsModel* threads, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_threads(threads)
    , m_form(new MacNewThreadModel(hub), &deleteOnNextTurn)
    , m_loading(makeLoading())
    , m_noMachine(new MacPageNotice(localized("No machine on this hub can start a thread.")))
    , m_footerButton(new MacButton(localized("Start"), MacPrimaryButtonStyle{}))
{
    // Called in the body and not in the initialiser list: makeForm assigns m_destination, the
    // notice slots and the message field, which are declared after m_formView, and their nullptr
    // initialisers would run later and wipe those pointers. It also needs m_form, which is set by
    // then.
    m_formView = makeForm();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(ContentHorizontalPadding, ContentVerticalPadding, ContentHorizontalPadding,
                               ContentVerticalPadding);
    column->setSpacing(ContentSpacing);
    column->setAlignment(Qt::AlignTop);
    // All three views stay in the column for the life of the page; refresh switches their
    // visibility, so text and choices survive a change of view.
    column->addWidget(m_loading);
    column->addWidget(m_noMachine);
    column->addWidget(m_formView);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Clear all through, whatever the scroll area made of them: the panel's surface shows.
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns background filling on for its widget, so this has to come after
    // it.
    content->setAutoFillBackground(false);

    auto* footer = new MacPanelFooter;
    footer->contentLayout()->addStretch(1);
    footer->addWidget(m_footerButton);
    MacInteractiveRegions::setInteractive(m_footerButton);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(scroll, 1);
    page->addWidget(footer);

    connect(m_footerButton, &QAbstractButton::clicked, this, &MacNewThreadPage::startPressed);
    connect(m_form.get(), &MacNewThreadModel::changed, this, &MacNewThreadPage::refresh);
    connect(m_form.get(), &MacNewThreadModel::messageChanged, this, &MacNewThreadPage::syncMessage);
    // Brings the views, notices and button in line with the new form at once, without waiting for
    // its first changed signal.
    refresh();
}

MacNewThreadPage::~MacNewThreadPage()
{
    // Reaches the machine load alone. A start is not kept in m_pageTask, so destroying the page
    // does not cancel it.
    m_pageTask.cancel();
}

QWidget* MacNewThreadPage::makeLoading()
{
    auto* loading = new QWidget;
    auto* row = new QHBoxLayout(loading);
    row->setContentsMargins(0, LoadingPadding, 0, LoadingPadding);
    row->setSpacing(LoadingSpacing);
    row->addStretch(1);
    row->addWidget(new MacProgressGlyph, 0, Qt::AlignVCenter);
    auto* label = new MacTextLabel(localized("Loading machines…"), MacTextLabel::Font::callout, MacThreadPalette::secondaryInk);
    label->sized(LoadingPoints, QFont::Normal).unscaled();
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return loading;
}

QWidget* MacNewThreadPage::makeSection(const QString& title, QWidget* content)
{
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(SectionSpacing);
    auto* caption = new MacCardLabel(title);
    caption->setContentsMargins(CaptionPadding, 0, CaptionPadding, 0);
    stack->addWidget(caption);
    stack->addWidget(content);
    return section;
}

QWidget* MacNewThreadPage::makeForm()
{
    m_destination = new MacNewThreadDestination(m_form);
    m_reasonSlot = new MacPageNoticeSlot;
    m_problemSlot = new MacPageNoticeSlot;

    m_messageFrame = new MacFieldFrame(MessageRadius, MacThreadPalette::surface);
    m_message = new MacGrowingTextEdit(MessageMetrics);
    m_message->setObjectName(u"new-thread-message"_s);
    m_message->setPlaceholder(localized("What should this thread work on?"));
    auto* frameLayout = new QVBoxLayout(m_messageFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_message);
    m_messageFrame->watchFocus(m_message);
    MacInteractiveRegions::setInteractive(m_messageFrame);
    // Text that syncMessage puts in raises textChanged too; the flag keeps it from being sent back
    // to the form it came from.
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_syncingMessage)
            m_form->setMessage(m_message->toPlainText());
    });

    auto* form = new QWidget;
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(ContentSpacing);
    stack->addWidget(makeSection(localized("Destination"), m_destination));
    stack->addWidget(m_reasonSlot);
    stack->addWidget(makeSection(localized("First message"), m_messageFrame));
    stack->addWidget(m_problemSlot);
    return form;
}

// Loading is tested first, so an empty list that is still being fetched does not show as "no
// machine". After loading, no machines gives the notice and one or more gives the form.
MacNewThreadPage::State MacNewThreadPage::state() const
{
    if (m_form->loading())
        return State::loading;
    return m_form->machines().isEmpty() ? State::noMachine : State::form;
}

std::optional<QString> MacNewThreadPage::reasonNotice() const
{
    return m_reasonSlot->text();
}

std::optional<QString> MacNewThreadPage::problemNotice() const
{
    return m_problemSlot->text();
}

void MacNewThreadPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, so without this flag the machines would
    // be loaded again whenever the page came back into view.
    if (m_pageTaskStarted)
        return;
    // Once per page: a new visit is a new page.
    m_pageTaskStarted = true;
    // The handle is kept for the destructor to cancel, while the lambda's own share of the form
    // keeps the model alive as long as the task needs it.
    m_pageTask = AsyncTask::start("new thread machines",
                                  [form = m_form](CancelToken token) { return form->loadMachines(std::move(token)); });
}

void MacNewThreadPage::refresh()
{
    const State shown = state();
    m_loading->setVisible(shown == State::loading);
    m_noMachine->setVisible(shown == State::noMachine);
    m_formView->setVisible(shown == State::form);
    // The destination box does not listen to the form, so this call is what keeps it current, even
    // while the form view is hidden.
    m_destination->refresh();
    const std::optional<MachineInfo> machine = m_form->selectedMachine();
    // No selected machine and a machine without a reason both end as an empty optional, which
    // clears an earlier notice.
    m_reasonSlot->setText(machine ? machine->unavailableReason() : std::nullopt);
    m_problemSlot->setText(m_form->problem());
    refreshFooter();
}

// Two flags give four captions: confirming but not busy reads "Confirm start", confirming and busy
// "Confirming…". The object name follows the confirmation flag alone, so it changes while the
// button stays the same widget.
void MacNewThreadPage::refreshFooter()
{
    const bool confirming = m_form->needsConfirmation();
    const bool busy = m_form->busy();
    if (confirming)
        m_footerButton->setText(busy ? localized("Confirming…") : localized("Confirm start"));
    else
        m_footerButton->setText(busy ? localized("Starting…") : localized("Start"));
    m_footerButton->setObjectName(confirming ? u"new-thread-confirm"_s : u"new-thread-start"_s);
    m_footerButton->setEnabled(m_form->canStart());
}

void MacNewThreadPage::syncMessage()
{
    // Typing comes back here by way of the form's messageChanged with the text already equal.
    // Returning then matters, because setPlainText would reset the undo history and the cursor on
    // each keystroke.
    if (m_message->toPlainText() == m_form->message())
        return;
    m_syncingMessage = true;
    m_message->setPlainText(m_form->message());
    m_message->moveCursor(QTextCursor::End);
    m_syncingMessage = false;
}

void MacNewThreadPage::startPressed()
{
    // Checked again here although the button's enabled state follows canStart, so a click that
    // arrives during a running start does not begin a second one.
    if (m_form->busy())
        return;
    // Read at the time of the press and passed by value. A first press sends false; if the form
    // then needs a confirmation, it takes another press to send true, and a change during the
    // start does not alter the one under way.
    const bool confirmed = m_form->needsConfirmation();
    // Not bound to the page: a start runs to its end and lands on its thread even after the page went.
    AsyncTask::startNow(
        "new thread start",
        [form = m_form, threads = QPointer(m_threads), panel = MacEnvironment::value<MacPanelStateKey>(this),
         confirmed](CancelToken token) { return runStart(form, threads, panel, confirmed, std::move(token)); });
}

// Static, with parameters taken by value: the coroutine frame keeps its own copies across the
// suspension and holds no pointer to the page.
QCoro::Task<> MacNewThreadPage::runStart(std::shared_ptr<MacNewThreadModel> form, QPointer<MacThreadsModel> threads,
                                         QPointer<MacPanelState> panel, bool confirmed, CancelToken token)
{
    // The token is copied and not moved into start, because it is read again after the wait.
    const std::optional<SessionCard> started = co_await form->start(confirmed, token);
    if (!started || token.isCancelled())
        co_return;
    // Both pointers are tested after the wait, as either object may have been destroyed meanwhile.
    // The thread is selected before the panel changes, so the thread page opens with the new
    // selection in place.
    if (threads)
        threads->select(*started);
    if (panel)
        panel->replaceCurrent(MacPanelPage::thread);
}
