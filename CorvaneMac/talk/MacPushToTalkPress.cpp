// The talk inputs: press and release of the talk key, the talk shortcut and the stop key, tap
// against hold, "Add more", and the mouse-up monitor of a press held on screen.

#include "talk/MacPushToTalk.h"

#include "platform/ApplicationInputMonitor.h"
#include "platform/StringTable.h"
#include "talk/MacHotKey.h"

#include <QMouseEvent>

namespace {

// Whether presses in phase choose go to "Add more": nothing unresolved and no held card answer.
bool draftTakesMore(const std::optional<Suggestion>& suggestion, bool unresolvedDelivery)
{
    return !unresolvedDelivery && !(suggestion && suggestion->heldAnswer);
}

}  // namespace

void MacPushToTalk::press(MacTalkInput input, bool installMouseUpMonitor)
{
    if (!m_hooks.captureIsAllowed()) {
        refuseLocked();
        return;
    }
    if (input == MacTalkInput::shortcut)
        m_openFromShortcut();  // the panel comes forward even when the press is then ignored
    if (m_phase == Phase::choose && draftTakesMore(m_suggestion, m_unresolvedDelivery) && input != MacTalkInput::stop) {
        continueRecording(input, installMouseUpMonitor, true);
        return;
    }
    bool stopsOnTap = false;
    switch (m_phase) {
    case Phase::recording:
    case Phase::opening:
        stopsOnTap = true;
        break;
    case Phase::idle:
    case Phase::notice:
        if (MacTalkPress::insidePostSendGuard(m_lastVoiceSentAt, monotonicNow(), m_postSendGuardDuration))
            return;
        if (!m_hooks.canStart())
            return;
        break;
    case Phase::permission:
    case Phase::thinking:
    case Phase::choose:
    case Phase::sending:
        return;
    }
    const double now = monotonicNow();
    if (!m_pressState.acceptsPress(now))
        return;
    m_pressState.down = MacTalkPress::Down{input, now, stopsOnTap};
    m_pressState.lastDown = now;
    m_isButtonHeld = true;
    if (m_recorder)
        m_recorder->setHeld(true);
    if (installMouseUpMonitor)
        installReleaseMonitor(input);
    if (stopsOnTap)
        return;  // the release decides

    setNotice(QString());
    m_startedFromShortcut = input == MacTalkInput::shortcut;
    const std::shared_ptr<MacTalkHub> hub = m_client();
    if (!hub) {
        noticeStep(localized("Pair this Mac to talk."));
        return;
    }
    m_pairing = hub->pairing();
    if (!m_hooks.hubReachable()) {
        noticeStep(localized("Hub unavailable", "MacPolish"));
        return;
    }
    if (eligibleRecipients().isEmpty()) {
        noticeStep(localized("No available destination."));
        return;
    }
    m_captureHint = m_hooks.contextHint();
    const std::optional<SessionCard> preferred = m_hooks.preferredRecipient();
    openCapture(preferred ? matchingEligibleRecipient(*preferred) : std::nullopt);
}

void MacPushToTalk::release(MacTalkInput input)
{
    m_isButtonHeld = false;
    if (m_recorder)
        m_recorder->setHeld(false);
    const double now = monotonicNow();
    if (!m_pressState.down || m_pressState.down->input != input)
        return;
    const MacTalkPress::Down held = *std::exchange(m_pressState.down, std::nullopt);
    m_pressState.lastRelease = MacTalkPress::Release{input, now};
    // A tap on a starting press leaves the capture running until the next press and release.
    if (!MacTalkPress::releaseFinishes(held, now))
        return;
    if (m_phase == Phase::opening)
        m_pressuredHold = true;  // the recording finishes as soon as it runs
    else if (m_phase == Phase::recording)
        finishRecording();
}

void MacPushToTalk::continueRecording(MacTalkInput input, bool installMouseUpMonitor, bool fromPress)
{
    if (m_phase != Phase::choose || !draftTakesMore(m_suggestion, m_unresolvedDelivery))
        return;
    if (!m_hooks.captureIsAllowed()) {
        refuseLocked();
        return;
    }
    const QString prefix = m_draft.trimmed();
    if (prefix.isEmpty())
        return;
    if (fromPress) {
        const double now = monotonicNow();
        if (!m_pressState.acceptsPress(now))
            return;
        m_pressState.down = MacTalkPress::Down{input, now, false};
        m_pressState.lastDown = now;
    } else {
        m_pressState.down.reset();
    }
    pauseAutoSend();
    publish(m_countdownPaused, false, &MacPushToTalk::countdownPausedChanged);
    m_continuationPrefix = prefix;
    publish(m_isContinuing, true, &MacPushToTalk::isContinuingChanged);
    m_isButtonHeld = fromPress;
    std::optional<SessionCard> card = m_target ? m_target : m_lockedRecipient;
    if (card) {
        card = matchingEligibleRecipient(*card);
        if (card)
            m_captureHint = ContextHint{card->origin, card->thread};
    }
    if (fromPress && installMouseUpMonitor)
        installReleaseMonitor(input);
    // The post-send guard, canStart and the hub are not asked: the capture extends one that passed.
    openCapture(std::move(card));
}

void MacPushToTalk::handleShortcut(bool isDown)
{
    if (isDown)
        press(MacTalkInput::shortcut, false);
    else
        release(MacTalkInput::shortcut);
}

void MacPushToTalk::shortcutChordCancelled()
{
    // A chord early in a shortcut capture was meant for another shortcut: nothing is kept.
    const bool early = m_phase == Phase::opening
        || (m_phase == Phase::recording && (!m_recorder || m_recorder->elapsed() < HoldThreshold));
    if (m_startedFromShortcut && early)
        cancel();
    else
        release(MacTalkInput::shortcut);
}

void MacPushToTalk::shortcutEscaped()
{
    // However long the key has been held, Escape drops the capture: nothing of it reaches the hub.
    if (isMicFlowActive())
        cancel();
}

// The window in front may get the same Escape before or after the shortcut's own report of it, or,
// where the desktop keeps Alt-Escape for itself, not at all; either way it cancels once.
bool MacPushToTalk::escapeWithShortcutHeld()
{
    if (!m_hotKey || !m_hotKey->keyHeldNow())
        return false;
    shortcutEscaped();
    return true;
}

void MacPushToTalk::installReleaseMonitor(MacTalkInput input)
{
    removeReleaseMonitor();
    const auto isLeftButtonRelease = [](const QEvent& event) {
        return event.type() == QEvent::MouseButtonRelease
            && static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
    };
    // Reported once: the report removes the monitor.
    m_releaseMonitor = ApplicationInputMonitor::install(isLeftButtonRelease, [self = QPointer(this), input] {
        if (!self)
            return;
        self->removeReleaseMonitor();
        self->release(input);
    });
}

void MacPushToTalk::removeReleaseMonitor()
{
    m_releaseMonitor.reset();
}
