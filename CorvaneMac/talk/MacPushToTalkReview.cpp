// Review of the voice draft: the pending delivery, the automatic-send countdown and its pause,
// the recipient choice and the draft's edit, and the end of a talk cycle that every path takes.

#include "talk/MacPushToTalk.h"

#include "hub/DisplayText.h"
#include "platform/ApplicationInputMonitor.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"
#include "platform/TextHelpers.h"
#include "talk/RecipientChoices.h"
#include "talk/TalkHold.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double DefaultCountdownSeconds = 2.5;
constexpr double ShortestCountdownSeconds = 1.5;
constexpr double LongestCountdownSeconds = 3.0;

}  // namespace

// Builds the delivery afresh from the current state at every call. Callers compare the result with
// a delivery they took earlier, so a changed draft, recipient, pairing or risk shows up as a
// difference.
std::optional<MacPushToTalk::Delivery> MacPushToTalk::pendingDelivery() const
{
    if (m_phase != Phase::choose || !m_target || !m_suggestion || !isDeliverableVerdict(m_suggestion->verdict)
        || m_draft.isEmpty())
        return std::nullopt;
    const std::shared_ptr<MacTalkHub> hub = currentHub();
    // The chosen card is matched against the recipients eligible now, so one that has dropped out
    // since the choice ends the delivery.
    if (!hub || !matchingEligibleRecipient(*m_target))
        return std::nullopt;
    // The hub's form of address fits only the one recipient it named, and only its own words.
    const QList<SessionCard>& candidates = m_suggestion->candidates;
    // With two candidates, or one candidate and another recipient chosen by the user, this is
    // false and the delivery carries no address.
    const bool namedAlone = !m_edited && candidates.size() == 1 && isSameRecipient(candidates.first(), *m_target);
    // The last field is needsConfirmation. The draft itself is tested too, so text edited into a
    // shell command needs confirming even when the hub saw no risk.
    return Delivery{hub->pairing(),
                    *m_target,
                    m_draft,
                    namedAlone ? m_suggestion->address : std::nullopt,
                    m_edited ? u"text"_s : u"voice"_s,
                    m_suggestion->risky || looksLikeShellCommand(m_draft)};
}

double MacPushToTalk::countdownSeconds(std::optional<double> suggested, double configured)
{
    const double seconds = suggested.value_or(configured);
    // This must come before the clamp, which would hand a NaN straight back. An infinite value
    // also takes the default of 2.5 instead of a limit.
    if (!std::isfinite(seconds))
        return DefaultCountdownSeconds;
    // A suggested 1.0 becomes 1.5 and 10 becomes 3.0. With no suggestion, a configured 2.0 stays
    // 2.0.
    return std::clamp(seconds, ShortestCountdownSeconds, LongestCountdownSeconds);
}

bool MacPushToTalk::autoSendAllowed() const
{
    // The active app suffices only for a talk started inside it. After a start from the shortcut,
    // shortcutEchoAllowed must hold even while the app is active.
    return m_hooks.captureIsAllowed() && m_draftExposed && m_hooks.echoIsVisible() && !m_hooks.voiceOver()
        && ((!m_startedFromShortcut && m_hooks.appIsActive()) || m_hooks.shortcutEchoAllowed());
}

void MacPushToTalk::startCountdown()
{
    // pauseAutoSend clears m_autoEligible, so a paused draft does not start counting again. The
    // m_counting test keeps a second call from starting a second pair of tasks.
    if (m_phase != Phase::choose || !m_autoEligible || m_counting)
        return;
    if (!m_startedFromShortcut && !m_hooks.echoIsVisible())
        return;  // a later call may still start it
    if (!autoSendAllowed()) {
        pauseAutoSend();
        return;
    }
    const std::optional<Delivery> delivery = pendingDelivery();
    // A delivery that needs confirmation is left to the user, since the countdown sends with
    // confirmed set to false.
    if (!delivery || delivery->needsConfirmation) {
        pauseAutoSend();
        return;
    }
    m_inputMonitor = ApplicationInputMonitor::install([self = QPointer(this)] {
        if (self)
            self->pauseAutoSend();
    });
    // Without the monitor, input could not stop the countdown, so nothing is sent automatically.
    if (!m_inputMonitor) {
        pauseAutoSend();
        return;
    }
    // m_suggestion is set here, because pendingDelivery returns nothing without it.
    const double duration = countdownSeconds(m_suggestion->cooldownSeconds, m_hooks.cooldownSeconds());
    publish(m_countdownDuration, duration, &MacPushToTalk::countdownDurationChanged);
    // A duration of 2.5 seconds puts the deadline 2500 ms after the present wall time.
    const QDateTime deadline = m_clock.wallTime().addMSecs(std::llround(duration * 1000.0));
    publish(m_countdownDeadline, std::optional(deadline), &MacPushToTalk::countdownDeadlineChanged);
    publish(m_counting, true, &MacPushToTalk::countingChanged);
    if (!m_hooks.appIsActive() && !m_shortcutEscapeHeld) {
        pauseAutoSend();  // nobody is there to stop it: it ends at once, paused
        return;
    }
    const qint64 generation = m_generation;
    // Two tasks share the countdown: this one looks at the conditions at intervals and pauses as
    // soon as one fails, the other sends at the end. Both hold the delivery as it was at the
    // start.
    m_countdownChecks =
        AsyncTask::start("countdown checks", [self = QPointer(this), delivery = *delivery](CancelToken token) {
            return checkCountdownEvery(self, delivery, std::move(token));
        });
    m_timer = AsyncTask::start("countdown send",
                               [self = QPointer(this), delivery = *delivery, generation](CancelToken token) {
                                   return sendWhenCountedDown(self, delivery, generation, std::move(token));
                               });
}

QCoro::Task<> MacPushToTalk::checkCountdownEvery(QPointer<MacPushToTalk> self, Delivery delivery, CancelToken token)
{
    while (self && !token.isCancelled()) {
        Sleeper& sleeper = self->m_sleeper;  // outlives the controller
        co_await sleeper.sleep(Sleeper::Seconds(CountdownCheckInterval), token);
        // checkCountdown has already paused the countdown when it returns false, so the loop only
        // has to end.
        if (!self || !self->checkCountdown(delivery) || token.isCancelled())
            co_return;
    }
}

QCoro::Task<> MacPushToTalk::sendWhenCountedDown(QPointer<MacPushToTalk> self, Delivery delivery, qint64 generation,
                                                 CancelToken token)
{
    if (!self)
        co_return;
    // The send goes when the monotonic wait ends; the published deadline only draws the countdown.
    Sleeper& sleeper = self->m_sleeper;
    co_await sleeper.sleep(Sleeper::Seconds(self->m_countdownDuration), token);
    // The generation and m_counting are tested before checkCountdown, which pauses on failure and
    // so must not run for a countdown that is already over.
    if (!self || token.isCancelled() || self->m_generation != generation || !self->m_counting
        || !self->checkCountdown(delivery))
        co_return;
    // Sent as unconfirmed, automatic and not a resend. sendReviewed pauses the countdown, which
    // cancels the very task this runs in, so no wait may follow here.
    self->sendReviewed(std::move(delivery), false, true, false);
}

bool MacPushToTalk::checkCountdown(const Delivery& delivery)
{
    // An unset autoSendVoice counts as no, since only an explicit true equals true. The last
    // comparison catches a change of draft, recipient or pairing since the countdown began.
    const bool goesOn = m_counting && m_phase == Phase::choose && autoSendAllowed()
        && (m_hooks.appIsActive() || m_shortcutEscapeHeld) && m_suggestion && m_suggestion->autoSendVoice == true
        && !m_suggestion->uncertain && pendingDelivery() == delivery;
    if (!goesOn)
        pauseAutoSend();
    return goesOn;
}

void MacPushToTalk::pauseAutoSend()
{
    if (m_countdownChecks) {
        m_countdownChecks->cancel();
        m_countdownChecks.reset();
    }
    // May run inside the monitor's own report, which touches nothing of it afterwards.
    m_inputMonitor.reset();
    // Tested before both flags are cleared below. A draft that was neither eligible nor counting
    // is not shown as paused.
    if (m_autoEligible || m_counting)
        publish(m_countdownPaused, true, &MacPushToTalk::countdownPausedChanged);
    m_autoEligible = false;
    publish(m_countdownDeadline, std::optional<QDateTime>(), &MacPushToTalk::countdownDeadlineChanged);
    // m_timer may hold the recording ticker instead, so it is cancelled here only while a
    // countdown runs.
    if (m_counting) {
        if (m_timer)
            m_timer->cancel();  // the countdown's send
        publish(m_counting, false, &MacPushToTalk::countingChanged);
    }
}

bool MacPushToTalk::draftIsEditable() const
{
    // An unresolved delivery locks the draft, so a resend carries the same text and recipient as
    // the send in doubt.
    return m_phase == Phase::choose && !m_unresolvedDelivery && m_suggestion
        && isDeliverableVerdict(m_suggestion->verdict);
}

void MacPushToTalk::chooseRecipient(const SessionCard& card)
{
    if (!draftIsEditable())
        return;
    // The entry from the current list is published, not the card passed in, which may be out of
    // date. A card without a match changes nothing and leaves the countdown running.
    for (const SessionCard& choice : recipientChoices()) {
        if (!isSameRecipient(choice, card))
            continue;
        pauseAutoSend();
        publish(m_target, std::optional(choice), &MacPushToTalk::targetChanged);
        publish(m_reviewError, std::optional<QString>(), &MacPushToTalk::reviewErrorChanged);
        return;
    }
}

void MacPushToTalk::updateDraft(const QString& text, bool keepRecipient)
{
    if (!draftIsEditable())
        return;
    // Comes before the comparison, so touching the draft stops the automatic send even if the text
    // ends up the same.
    pauseAutoSend();
    QString draft = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(text));
    // Compared after trimming: a space added to the end of "run the tests" is no edit, and the
    // hub's form of address stays usable.
    if (draft.toUtf8() == m_draft.toUtf8())
        return;
    publish(m_draft, std::move(draft), &MacPushToTalk::draftChanged);
    if (!keepRecipient || !m_target || !matchingEligibleRecipient(*m_target))
        publish(m_target, std::optional<SessionCard>(), &MacPushToTalk::targetChanged);
    // From here on pendingDelivery leaves out the hub's address and gives "text" instead of
    // "voice" as the way of entry.
    m_edited = true;
    publish(m_reviewError, std::optional<QString>(), &MacPushToTalk::reviewErrorChanged);
}

void MacPushToTalk::resetTalkState()
{
    // Must run before m_countdownPaused is published as false below, because it may set that flag
    // to true.
    pauseAutoSend();
    // pauseAutoSend cancels the timer only while counting, so a recording ticker has to be
    // cancelled here.
    if (m_timer)
        m_timer->cancel();  // the recording ticker or the countdown's send
    removeReleaseMonitor();
    m_pressState.down.reset();
    m_work.reset();  // forgotten, not cancelled: a send in flight still ends on its own
    if (m_hold)
        m_hold->stop();
    m_pairing.reset();
    publish(m_suggestion, std::optional<Suggestion>(), &MacPushToTalk::suggestionChanged);
    publish(m_lockedRecipient, std::optional<SessionCard>(), &MacPushToTalk::lockedRecipientChanged);
    publish(m_target, std::optional<SessionCard>(), &MacPushToTalk::targetChanged);
    publish(m_draft, QString(), &MacPushToTalk::draftChanged);
    m_edited = false;
    m_pressuredHold = false;
    publish(m_countdownPaused, false, &MacPushToTalk::countdownPausedChanged);
    publish(m_reviewError, std::optional<QString>(), &MacPushToTalk::reviewErrorChanged);
    publish(m_unresolvedDelivery, false, &MacPushToTalk::unresolvedDeliveryChanged);
    publish(m_unconfirmedCardIsOpen, false, &MacPushToTalk::unconfirmedCardIsOpenChanged);
    publish(m_elapsed, 0, &MacPushToTalk::elapsedChanged);
    publish(m_liveLevel, 0.0, &MacPushToTalk::liveLevelChanged);
    publish(m_livePartial, QString(), &MacPushToTalk::livePartialChanged);
    m_isButtonHeld = false;
    m_continuationPrefix.reset();
    m_captureHint.reset();
    publish(m_isContinuing, false, &MacPushToTalk::isContinuingChanged);
    m_startedFromShortcut = false;
    m_draftExposed = false;
}
