/*
 * Shows one tool approval as a card and sends the user's answer through the action it was given.
 * Deny starts the answer at once, while Approve first presents a confirmation whose commit starts
 * it. Both answers run in a task that holds the card weakly, so the card may go before the answer
 * ends. The busy flag and the remaining seconds together decide whether the buttons work: answers
 * change the first, the ticker the second, and both end in refreshControls.
 */
#include "attentionviews/MacApprovalCardView.h"

#include "attentionviews/detail/BoundedTextBox.h"
#include "attentionviews/detail/Countdown.h"
#include "attentionviews/detail/FixedSizeText.h"
#include "attentionviews/detail/PromptSurface.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "design/MacTextLabel.h"
#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/MacModelBrand.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speaker/MacModelIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal Padding = 10;
constexpr qreal Spacing = 8;
constexpr qreal CornerRadius = 10;
constexpr qreal InputCornerRadius = 7;
constexpr qreal InputPadding = 8;
constexpr qreal InputMaximumHeight = 88;
constexpr qreal InputPoints = 11;
constexpr qreal ButtonPoints = 11.5;
constexpr qreal BrandIconSize = 12;
constexpr qint64 UrgentSeconds = 8;

// Empty parts go before the join, so a missing one leaves no stray separator: "api" and "" give
// "api", and two empty parts give an empty line.
QString joinedParts(const QStringList& parts)
{
    QStringList kept = parts;
    kept.removeAll(QString());
    return kept.join(u" · "_s);
}

// Wraps a style and replaces only the font of the face it returns. The inner style still runs for
// every state and environment, so the rest of its look keeps following them.
MacButtonStyle withAnswerFont(MacButtonStyle style)
{
    return [style = std::move(style)](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face = style(state, environment);
        face.font = macFont(ButtonPoints, QFont::DemiBold);
        return face;
    };
}

constexpr SymbolTagLook ToolLook{
    .symbolPoints = 10, .textPoints = 10.5, .weight = QFont::Bold, .horizontalPadding = 7, .verticalPadding = 2.5};
constexpr SymbolTagLook IphoneLook{
    .symbolPoints = 10, .textPoints = 10.5, .weight = QFont::Medium, .horizontalPadding = 8, .verticalPadding = 4};

}  // namespace

// m_input is built with m_inputFrame as its parent, so the frame has to be initialised first.
// Members initialise in the order the class declares them, whatever the order of this list.
MacApprovalCardView::MacApprovalCardView(MacApprovalRequest approval, std::optional<QString> machineName,
                                         AnswerAction onAnswer, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_approval(std::move(approval))
    , m_machineName(std::move(machineName))
    , m_onAnswer(std::move(onAnswer))
    , m_clock(clock)
    , m_tool(new SymbolTag(ToolLook))
    , m_subtitle(fixedSizeText(QString(), 11, QFont::Medium, MacContentPalette::muted))
    , m_countdown(new SymbolTag(CountdownLook))
    , m_inputFrame(new QWidget)
    , m_input(new BoundedTextBox(InputMaximumHeight, m_inputFrame))
    , m_deny(new MacButton(localized("Deny"), withAnswerFont(MacSecondaryButtonStyle{.destructive = true})))
    , m_ticker(new SecondTicker(this, [this] { refreshCountdown(); }))
{
    registerAccessibleInterface<MacApprovalCardView, GroupAccessible>();
    setObjectName(u"approval-card-"_s + m_approval.id);
    // Its height follows its width: the layout asks heightForWidth.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MacInteractiveRegions::setInteractive(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Padding, Padding, Padding, Padding);
    column->setSpacing(Spacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_tool->setObjectName(u"approval-tool"_s);
    m_tool->setSymbol(u"checkmark.shield.fill"_s);
    m_tool->setText(cleanedAndCut(m_approval.tool));
    m_tool->setInk({MacContentPalette::warning});
    header->addWidget(m_tool);
    if (const std::optional<MacModelBrand> brand = modelBrand(m_approval.agent, std::nullopt)) {
        auto* icon = new MacModelIcon(*brand, BrandIconSize);
        icon->setObjectName(u"approval-brand"_s);
        header->addWidget(icon);
    }
    m_subtitle->setObjectName(u"approval-subtitle"_s);
    // The line starts with the project and ends with the machine, so cutting it in the middle
    // keeps a piece of both when space runs short.
    m_subtitle->elided(Qt::ElideMiddle);
    header->addWidget(m_subtitle, 1);
    header->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Minimum));
    m_countdown->setObjectName(u"approval-countdown"_s);
    header->addWidget(m_countdown);
    // The column already belongs to the card, so adding the row here is what makes the card the
    // parent of the row's widgets that were created without one.
    column->addLayout(header);

    m_inputFrame->setObjectName(u"approval-input-box"_s);
    auto* inputPadding = new QVBoxLayout(m_inputFrame);
    inputPadding->setContentsMargins(InputPadding, InputPadding, InputPadding, InputPadding);
    inputPadding->addWidget(m_input);
    m_input->setObjectName(u"approval-input"_s);
    m_input->setShownText(revealedDisplayLines(m_approval.inputText));
    // Read back from the box after its text is set, so assistive tools announce the text the box
    // holds. Setting the name earlier would miss it.
    m_input->setAccessibleName(m_input->toPlainText());
    column->addWidget(m_inputFrame);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    m_deny->setObjectName(u"approval-deny-"_s + m_approval.id);
    m_deny->setIcon(macSymbol(u"xmark"_s));
    connect(m_deny, &QAbstractButton::clicked, this, &MacApprovalCardView::deny);
    buttons->addWidget(m_deny);
    buttons->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding));
    // Approve is created only when the request allows it from the desktop. Otherwise the iPhone
    // notice takes its place, which is why refreshControls tests m_approve before using it.
    if (m_approval.desktopApprove == true) {
        m_approve = new MacButton(localized("Approve"), withAnswerFont(MacPrimaryButtonStyle()));
        m_approve->setObjectName(u"approval-approve-"_s + m_approval.id);
        m_approve->setIcon(macSymbol(u"checkmark"_s));
        connect(m_approve, &QAbstractButton::clicked, this, &MacApprovalCardView::requestApproval);
        buttons->addWidget(m_approve);
    } else {
        m_iphoneNotice = new SymbolTag(IphoneLook);
        m_iphoneNotice->setObjectName(u"approval-iphone"_s);
        m_iphoneNotice->setSymbol(u"iphone"_s);
        m_iphoneNotice->setText(localized("Approve on iPhone"));
        m_iphoneNotice->setInk({MacContentPalette::muted});
        m_iphoneNotice->setFill(PaletteTint{MacContentPalette::ink, 0.06});
        const QString help = localized("Hub policy requires your paired iPhone's biometric key to approve this tool.");
        m_iphoneNotice->setToolTip(help);
        m_iphoneNotice->setAccessibleDescription(help);
        // The tag has to receive mouse events itself, or hovering over it would not bring up the
        // tooltip.
        m_iphoneNotice->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        buttons->addWidget(m_iphoneNotice);
    }
    column->addLayout(buttons);

    // These two calls fill the subtitle, the accessible name, the countdown and the buttons' first
    // enabled state. They come last because they use the labels and buttons built above, and the
    // accessible name reads the tool tag's text.
    setMachineName(m_machineName);
    refreshCountdown();
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

MacApprovalCardView::~MacApprovalCardView() = default;

// A machine name wins over the request's origin, but one made only of white space counts as
// missing. With project "api" and origin "studio", the name "Desk" gives "api · Desk", while a
// blank name gives "api · studio".
QString MacApprovalCardView::subtitle(const MacApprovalRequest& approval, const std::optional<QString>& machineName)
{
    const bool named = machineName && !trimmedWhiteSpace(*machineName).isEmpty();
    return joinedParts({cleanedAndCut(approval.project), named ? *machineName : cleanedAndCut(approval.origin)});
}

void MacApprovalCardView::setMachineName(const std::optional<QString>& machineName)
{
    m_machineName = machineName;
    const QString line = subtitle(m_approval, machineName);
    m_subtitle->setText(line);
    setAccessibleName(joinedParts({m_tool->text(), line}));
}

// Built from the request alone, so the Machine line tells the request's origin even where the card
// shows a machine name. The payload goes through the same conversion as the card's input box, so
// both present the input alike. The expiry is in seconds since the epoch, the same value the card
// counts down to.
MacPanelConfirmation MacApprovalCardView::approvalConfirmation(const MacApprovalRequest& approval)
{
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Approve %1?").arg(cleanedAndCut(approval.tool));
    confirmation.message = localized("Review the tool input before allowing it to run.");
    confirmation.target = QStringList{localized("Machine") + u" · "_s + cleanedAndCut(approval.origin),
                                      localized("Project") + u" · "_s + cleanedAndCut(approval.project),
                                      localized("Thread") + u" · "_s + cleanedAndCut(approval.thread)}
                              .join(u'\n');
    confirmation.payload = revealedDisplayLines(approval.inputText);
    confirmation.confirm = localized("Approve");
    confirmation.cancel = localized("Cancel");
    confirmation.expiresAt = QDateTime::fromSecsSinceEpoch(approval.expiresAt, Qt::UTC);
    return confirmation;
}

// Busy is set before the task starts, so a second click that arrives while the answer runs returns
// at the check above.
void MacApprovalCardView::deny()
{
    if (m_busy)
        return;
    setBusy(true);
    startAnswer(false);
}

// Opening the confirmation does not make the card busy; only the commit does, so cancelling leaves
// no state to undo. Without a panel to confirm in, no approval is sent.
void MacApprovalCardView::requestApproval()
{
    if (m_busy)
        return;
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    if (!panel)
        return;
    MacPanelConfirmation confirmation = approvalConfirmation(m_approval);
    // The action is captured by itself because the card's own member is gone once the card is
    // destroyed. The weak pointer turns null then, which selects the path below that answers
    // without a card.
    confirmation.commit = [card = QPointer(this), action = m_onAnswer] {
        // The user confirmed: the approval goes even when the card has gone meanwhile.
        if (card) {
            card->setBusy(true);
            card->startAnswer(true);
            return;
        }
        AsyncTask::start("approval answer", [action](CancelToken) { return answer(nullptr, action, true); });
    };
    panel->present(std::move(confirmation));
}

// The task gets a weak pointer and its own copy of the action rather than `this`, so destroying
// the card while the answer runs leaves no dangling access.
void MacApprovalCardView::startAnswer(bool approve)
{
    AsyncTask::start("approval answer", [card = QPointer(this), action = m_onAnswer, approve](CancelToken) {
        return answer(card, action, approve);
    });
}

// The parameters are taken by value so that they live in the coroutine's frame across the wait,
// independent of the lambda that passed them. A null card is valid and means there are no controls
// to release.
QCoro::Task<> MacApprovalCardView::answer(QPointer<MacApprovalCardView> card, AnswerAction action, bool approve)
{
    co_await action(approve);
    // Tested after the wait, not before it, because the card can be destroyed while the action
    // runs.
    if (card)
        card->setBusy(false);
}

void MacApprovalCardView::setBusy(bool busy)
{
    m_busy = busy;
    refreshControls();
}

// Runs once at construction and then from the ticker. The remaining time is worked out afresh from
// the wall clock, not counted down, so late ticks add no drift. It must be stored before
// refreshControls, which reads it to disable the buttons once time is up.
void MacApprovalCardView::refreshCountdown()
{
    m_remaining = remainingSeconds(double(m_approval.expiresAt), m_clock.wallSeconds());
    showCountdown(*m_countdown, m_remaining, UrgentSeconds);
    refreshControls();
}

// With 5 seconds left the buttons work unless an answer is running; at 0 they are disabled whether
// or not one is.
void MacApprovalCardView::refreshControls()
{
    const bool answerable = !m_busy && m_remaining > 0;
    m_deny->setEnabled(answerable);
    if (m_approve)
        m_approve->setEnabled(answerable);
}

// Stores the environment that paintEvent draws with, then restyles the children that depend on it.
void MacApprovalCardView::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    m_tool->setFill(PaletteTint{MacContentPalette::warningWash, MacPageNotice::washOpacity(m_environment.glass)});
    m_input->setFont(macMonospacedFont(InputPoints, QFont::Normal));
    QPalette colours = m_input->palette();
    colours.setColor(QPalette::Text, m_environment.colour(MacContentPalette::ink));
    // The box's background is painted by the card in paintEvent, so the text widget must stay
    // transparent for it to show.
    colours.setColor(QPalette::Base, Qt::transparent);
    m_input->setPalette(colours);
    // A new font can change the height the text needs, so the layout is told to ask for the size
    // again.
    m_input->updateGeometry();
}

void MacApprovalCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPromptSurface(painter, rect(), CornerRadius, m_environment, m_environment.appearance.increasedContrast ? 1.5 : 1);
    // The frame is a direct child of the card, so its geometry is already in the card's
    // coordinates and needs no mapping. The card paints before its children, which puts this fill
    // and outline beneath the input text.
    const QRectF box = m_inputFrame->geometry();
    ControlPainting::fillRounded(painter, box, InputCornerRadius, m_environment.ink(m_environment.glass.isGlass() ? 0.08 : 0.05));
    ControlPainting::strokeInside(painter, box, InputCornerRadius,
                                  withOpacity(m_environment.colour(MacContentPalette::separator), 0.75), 1);
}
