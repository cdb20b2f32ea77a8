/*
 * Shows the countdown bar or a hint above the footer and turns button clicks into sends.
 * Controller changes and setViewState() both run refresh(), which derives visibility, titles and
 * enabled states from current values, so the controls carry no history. A first send that needs no
 * confirmation goes straight to the controller. Resends, sends that need confirming and held
 * answers are instead packed into a confirmation for m_panel, whose commit closure keeps a copy of
 * what was on show when it was asked for.
 */
#include "talkviews/MacVoiceReviewBottom.h"

#include "design/LayoutMetrics.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelFooter.h"
#include "design/MacPrimaryButtonStyle.h"
#include "design/MacProgressGlyph.h"
#include "design/MacSecondaryButtonStyle.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "talk/MacPushToTalk.h"
#include "talkviews/MacCooldownProgressBar.h"
#include "talkviews/TalkText.h"
#include "talkviews/VoiceReviewRules.h"
#include "threads/ConfirmationTarget.h"

#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal SidePadding = 16;
constexpr qreal BottomPadding = 8;

// The accessible name is a separate copy of the title, so code that later changes the text must
// set both, as refreshFooter() does.
MacButton* footerButton(const QString& text, MacButtonStyle style, const QString& identifier)
{
    auto* button = new MacButton(text, std::move(style));
    button->setObjectName(identifier);
    button->setAccessibleName(text);
    return button;
}

QString resendWarning()
{
    return localized("The first send may already have arrived. Check the destination and the exact message.",
                     "MacTalkDelivery");
}

}  // namespace

// Members are initialised in the order the header declares them, and m_bar takes m_now, so m_now
// must stay declared before it. m_now holds a plain pointer to the controller, which therefore has
// to outlive this widget.
MacVoiceReviewBottom::MacVoiceReviewBottom(MacPushToTalk* talk, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
    , m_now([talk] { return talk->wallTime(); })
    , m_bar(new MacCooldownProgressBar(m_now))
    , m_hint(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary))
    , m_cancel(footerButton(localized("Cancel"), MacSecondaryButtonStyle(), u"voice-cancel"_s))
    , m_sendAgain(footerButton(localized("Send again…", "MacTalkDelivery"), MacSecondaryButtonStyle(),
                               u"voice-send-again"_s))
    , m_addMore(footerButton(localized("Add more"), MacSecondaryButtonStyle(), u"voice-continue"_s))
    , m_sendingGlyph(new MacProgressGlyph)
    , m_send(footerButton(localized("Send"), MacPrimaryButtonStyle(), u"voice-send"_s))
    , m_reviewAnswer(footerButton(localized("Review answer"), MacPrimaryButtonStyle(), u"voice-review-answer"_s))
    , m_returnShortcut(new QShortcut(QKeySequence(Qt::Key_Return), this))
{
    setObjectName(u"voice-review-bottom"_s);
    m_bar->setObjectName(u"voice-cooldown-bar"_s);
    m_hint->setObjectName(u"voice-countdown-hint"_s);
    m_hint->wrapping();
    // Left without a name because the button next to it already reads "Sending…".
    m_sendingGlyph->setAccessibleName(QString());
    m_addMore->setToolTip(localized("Pause countdown and keep speaking to append"));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* countdown = new QVBoxLayout;
    countdown->addWidget(m_bar);
    countdown->addWidget(m_hint);
    stack->addLayout(countdown);
    auto* footer = new MacPanelFooter;
    footer->contentLayout()->addStretch(1);
    // The casts give the braced list one element type, which the range-for needs. The list's order
    // is the order in the footer.
    for (QWidget* control : {static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_sendAgain),
                             static_cast<QWidget*>(m_addMore), static_cast<QWidget*>(m_sendingGlyph),
                             static_cast<QWidget*>(m_send), static_cast<QWidget*>(m_reviewAnswer)})
        footer->addWidget(control);
    stack->addWidget(footer);
    // Besides the insets, this picks up the panel that presents confirmations. Until it is set, a
    // send that needs confirming does nothing.
    MacEnvironment::observe(this, [this, countdown] {
        const MacControlEnvironment environment = MacControlEnvironment::of(this);
        const int side = LayoutMetrics::pixels(environment.scaled(SidePadding));
        countdown->setContentsMargins(side, 0, side, LayoutMetrics::pixels(environment.scaled(BottomPadding)));
        m_panel = MacEnvironment::value<MacPanelStateKey>(this);
    });

    connect(m_cancel, &QAbstractButton::clicked, m_talk, &MacPushToTalk::cancel);
    connect(m_sendAgain, &QAbstractButton::clicked, this, &MacVoiceReviewBottom::sendAgain);
    connect(m_addMore, &QAbstractButton::clicked, this,
            [this] { m_talk->continueRecording(MacTalkInput::primary, false, false); });
    connect(m_send, &QAbstractButton::clicked, this, [this] { sendReview(false); });
    connect(m_returnShortcut, &QShortcut::activated, this, [this] {
        // Checked again on the key press, since the controller may have moved on after the
        // shortcut was last enabled.
        if (returnSends())
            sendReview(false);
    });
    connect(m_reviewAnswer, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, as the suggestion may have changed after the button was drawn.
        if (const HeldCardAnswer* answer = heldAnswer())
            presentHeldAnswerConfirmation(*answer, false);
    });
    m_answerClock.setInterval(1000);
    connect(&m_answerClock, &QTimer::timeout, this, &MacVoiceReviewBottom::refreshFooter);
    connect(m_talk, &MacPushToTalk::changed, this, &MacVoiceReviewBottom::refresh);
    refresh();
}

void MacVoiceReviewBottom::setViewState(bool editing, bool choosingRecipient)
{
    m_editing = editing;
    m_choosingRecipient = choosingRecipient;
    refresh();
}

// Null without a held answer. The pointer reaches into the controller's suggestion, so anything
// that outlasts the current call must copy the answer.
const HeldCardAnswer* MacVoiceReviewBottom::heldAnswer() const
{
    const std::optional<Suggestion>& suggestion = m_talk->suggestion();
    return suggestion && suggestion->heldAnswer ? &*suggestion->heldAnswer : nullptr;
}

void MacVoiceReviewBottom::refresh()
{
    refreshCountdown();
    refreshFooter();
}

void MacVoiceReviewBottom::refreshCountdown()
{
    // Requires the deadline as well as the counting state, because the deadline is dereferenced
    // below.
    const bool counting = m_talk->counting() && m_talk->countdownDeadline();
    if (counting)
        m_bar->setCountdown(*m_talk->countdownDeadline(), m_talk->countdownDuration(), m_talk->shortcutEscapeHeld());
    m_bar->setVisible(counting);
    std::optional<QString> hint;
    // Bar and hint exclude each other, and while sending neither is shown.
    if (!counting && m_talk->phase() == MacTalkPhase::choose)
        hint = countdownHint({
            .choiceNeedsPanel = m_talk->choiceNeedsPanel(),
            .hasPendingDelivery = m_talk->pendingDelivery().has_value(),
            .hasReviewError = m_talk->reviewError().has_value(),
            .editing = m_editing,
            .choosingRecipient = m_choosingRecipient,
            .unresolvedDelivery = m_talk->unresolvedDelivery(),
            .hasHeldAnswer = heldAnswer() != nullptr,
            .hasTarget = m_talk->target().has_value(),
            .countdownPaused = m_talk->countdownPaused(),
        });
    m_hint->setText(hint.value_or(QString()));
    m_hint->setVisible(hint.has_value());
}

void MacVoiceReviewBottom::refreshFooter()
{
    const bool sending = m_talk->phase() == MacTalkPhase::sending;
    const bool unresolved = m_talk->unresolvedDelivery();
    const HeldCardAnswer* answer = heldAnswer();
    const std::optional<MacPushToTalk::Delivery> pending = m_talk->pendingDelivery();

    m_cancel->setText(unresolved ? localized("Discard", "MacTalkDelivery") : localized("Cancel"));
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->setEnabled(!sending);

    // Offered after an unresolved delivery that may be repeated, but it can be pressed only if
    // there is still a held answer or a pending delivery to send.
    m_sendAgain->setVisible(unresolved && m_talk->canResend());
    m_sendAgain->setEnabled(!sending && (answer || pending));

    // The groups exclude one another, with an unresolved delivery taking precedence. For example,
    // an unresolved held answer gives false both here and for answerGroup, leaving Discard and
    // perhaps "Send again…".
    const bool draftGroup = !unresolved && !answer;
    m_addMore->setVisible(draftGroup && !m_editing && !m_choosingRecipient);
    m_addMore->setEnabled(!sending);
    m_send->setVisible(draftGroup);
    // Comes down to sending with no unresolved delivery, for drafts and held answers alike.
    m_sendingGlyph->setVisible((draftGroup || (!unresolved && answer)) && sending);
    const QString sendTitle
        = sending ? localized("Sending…") : (m_talk->counting() ? localized("Send now") : localized("Send"));
    m_send->setText(sendTitle);
    m_send->setAccessibleName(sendTitle);
    // While the editor or chooser is open, Send stays visible but disabled, whereas "Add more" is
    // hidden.
    m_send->setEnabled(pending && !m_editing && !m_choosingRecipient);
    // With the editor open the shortcut is off, so Return goes to the editor as a line break.
    m_returnShortcut->setEnabled(returnSends());

    const bool answerGroup = !unresolved && answer;
    m_reviewAnswer->setVisible(answerGroup);
    m_reviewAnswer->setText(sending ? localized("Sending…") : localized("Review answer"));
    m_reviewAnswer->setAccessibleName(m_reviewAnswer->text());
    // The comparison is strict: an answer that expires at 12:00:00 can no longer be reviewed at
    // exactly 12:00:00. The test of answerGroup also guards the dereference.
    m_reviewAnswer->setEnabled(answerGroup && !sending && m_now() < answer->expiresAt);
    // Started only when idle, because start() on a running timer begins its interval anew.
    // Frequent refreshes would then keep putting off the tick that notices the expiry.
    if (answerGroup && !m_answerClock.isActive())
        m_answerClock.start();
    else if (!answerGroup)
        m_answerClock.stop();
}

// Stricter than the Send button: a delivery that needs confirmation can be sent by a click, which
// opens the sheet, but not by Return.
bool MacVoiceReviewBottom::returnSends() const
{
    if (m_editing || m_choosingRecipient || m_talk->unresolvedDelivery() || heldAnswer())
        return false;
    const std::optional<MacPushToTalk::Delivery> pending = m_talk->pendingDelivery();
    return pending && !pending->needsConfirmation && m_talk->phase() == MacTalkPhase::choose;
}

void MacVoiceReviewBottom::sendReview(bool resend)
{
    if (m_editing)
        return;  // "Done editing" closes the editor first
    // A copy, so the confirmation shows and later sends the same card and text even if the draft
    // changes while the sheet is open.
    const std::optional<MacPushToTalk::Delivery> delivery = m_talk->pendingDelivery();
    if (!delivery)
        return;
    // A resend is confirmed even when the delivery itself does not ask for it, since the first
    // send may have arrived.
    if (!resend && !delivery->needsConfirmation) {
        m_talk->sendReviewed(*delivery, false, false, false);
        return;
    }
    if (!m_panel)
        return;
    // Stops the countdown from sending the message while the user is still reading the sheet.
    m_talk->pauseAutoSend();
    // Two clocks serve one window. The sheet's expiresAt is wall time, while the commit checks
    // monotonic time, so setting the system clock cannot stretch it. Asked at 1000 s, the deadline
    // is 1060: a commit at 1059.9 sends, one at 1060 does nothing.
    const double deadline = m_talk->monotonicNow() + ReviewWindowSeconds;
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Send this voice message?");
    confirmation.message = resend ? resendWarning() : localized("Check the destination and the exact message.");
    confirmation.target = confirmationTarget(delivery->card);
    confirmation.payload = delivery->text;
    confirmation.confirm = localized("Send message");
    confirmation.cancel = localized("Cancel");
    confirmation.expiresAt = m_now().addSecs(ReviewWindowSeconds);
    // The sheet may outlive the controller, so the pointer is guarded and a late commit is
    // ignored.
    confirmation.commit = [talk = QPointer(m_talk), delivery = *delivery, deadline, resend] {
        if (talk && talk->monotonicNow() < deadline)
            talk->sendReviewed(delivery, true, false, resend);
    };
    m_panel->present(std::move(confirmation));
}

void MacVoiceReviewBottom::sendAgain()
{
    // A held answer goes first, as it is repeated through its own confirmation and not as a
    // pending delivery.
    if (const HeldCardAnswer* answer = heldAnswer())
        presentHeldAnswerConfirmation(*answer, true);
    else
        sendReview(true);
}

void MacVoiceReviewBottom::presentHeldAnswerConfirmation(const HeldCardAnswer& answer, bool resend)
{
    if (!m_panel)
        return;
    MacPanelConfirmation confirmation = MacPanelConfirmation::heldAnswer(answer);
    if (resend)
        confirmation.message = resendWarning();
    // Without a locked recipient the target stays as heldAnswer() filled it.
    if (const std::optional<SessionCard>& locked = m_talk->lockedRecipient())
        confirmation.target = confirmationTarget(*locked);
    // Captures the answer by value: the caller's reference points into the suggestion, which may
    // be replaced while the sheet is open.
    confirmation.commit = [talk = QPointer(m_talk), answer, resend] {
        if (talk)
            talk->confirmHeldAnswer(answer, resend);
    };
    m_panel->present(std::move(confirmation));
}

