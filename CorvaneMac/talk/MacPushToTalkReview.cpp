// The end of a talk cycle and the automatic send's pause, which every path that ends a cycle
// takes.

#include "talk/MacPushToTalk.h"

#include "talk/TalkHold.h"

void MacPushToTalk::pauseAutoSend()
{
    if (m_counting)
        publish(m_countdownPaused, true, &MacPushToTalk::countdownPausedChanged);
    publish(m_countdownDeadline, std::optional<QDateTime>(), &MacPushToTalk::countdownDeadlineChanged);
    if (m_counting) {
        if (m_timer)
            m_timer->cancel();  // the countdown's send
        publish(m_counting, false, &MacPushToTalk::countingChanged);
    }
}

void MacPushToTalk::resetTalkState()
{
    pauseAutoSend();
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
}
