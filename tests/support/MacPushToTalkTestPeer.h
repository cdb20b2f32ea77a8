#pragma once

#include "talk/MacPushToTalk.h"

// Moves a talk controller into the states that captures and reviews reach, publishing each change
// as they would, for tests of what reacts to them.
struct MacPushToTalkTestPeer {
    static void enter(MacPushToTalk& talk, MacPushToTalk::Phase phase, bool fromShortcut = false)
    {
        talk.m_startedFromShortcut = fromShortcut;
        talk.setPhase(phase);
    }
    static void startCountdown(MacPushToTalk& talk)
    {
        talk.publish(talk.m_counting, true, &MacPushToTalk::countingChanged);
    }
    static void showNotice(MacPushToTalk& talk, const QString& notice)
    {
        talk.setNotice(notice);
        talk.setPhase(MacPushToTalk::Phase::notice);
    }
    // A voice draft under review, as routing leaves it.
    static void review(MacPushToTalk& talk, const QString& draft, std::optional<SessionCard> target,
                       std::optional<Suggestion> suggestion = Suggestion())
    {
        talk.publish(talk.m_suggestion, std::move(suggestion), &MacPushToTalk::suggestionChanged);
        talk.publish(talk.m_target, std::move(target), &MacPushToTalk::targetChanged);
        talk.publish(talk.m_draft, draft, &MacPushToTalk::draftChanged);
        talk.setPhase(MacPushToTalk::Phase::choose);
    }
    // The talk key could not be registered, for that reason.
    static void failShortcut(MacPushToTalk& talk, const QString& error)
    {
        talk.publish(talk.m_shortcutError, std::optional(error), &MacPushToTalk::shortcutErrorChanged);
    }
    static void markUnresolved(MacPushToTalk& talk, bool cardIsOpen = false)
    {
        talk.publish(talk.m_unresolvedDelivery, true, &MacPushToTalk::unresolvedDeliveryChanged);
        talk.publish(talk.m_unconfirmedCardIsOpen, cardIsOpen, &MacPushToTalk::unconfirmedCardIsOpenChanged);
    }
    // A voice draft was delivered at `uptime` seconds.
    static void voiceSentAt(MacPushToTalk& talk, double uptime) { talk.m_lastVoiceSentAt = uptime; }
    static qint64 generation(const MacPushToTalk& talk) { return talk.m_generation; }
    static bool pressuredHold(const MacPushToTalk& talk) { return talk.m_pressuredHold; }
    static bool buttonHeld(const MacPushToTalk& talk) { return talk.m_isButtonHeld; }
    static const std::optional<ThreadRef>& captureHint(const MacPushToTalk& talk)
    {
        return talk.m_captureHint;
    }
    static const std::optional<QString>& continuationPrefix(const MacPushToTalk& talk)
    {
        return talk.m_continuationPrefix;
    }
    static bool monitorsRelease(const MacPushToTalk& talk) { return talk.m_releaseMonitor != nullptr; }
    static bool holdsWork(const MacPushToTalk& talk) { return talk.m_work.has_value(); }
    // Runs the panel opener that attach installed.
    static void openFromShortcut(MacPushToTalk& talk) { talk.m_openFromShortcut(); }

    // Review and send.
    // The talk cycle runs under `pairing`, as an accepted capture remembers it.
    static void remember(MacPushToTalk& talk, const Pairing& pairing) { talk.m_pairing = pairing; }
    // Routing judged the draft fit to send itself after the countdown.
    static void allowAutoSend(MacPushToTalk& talk) { talk.m_autoEligible = true; }
    static bool autoEligible(const MacPushToTalk& talk) { return talk.m_autoEligible; }
    static bool monitorsInput(const MacPushToTalk& talk) { return talk.m_inputMonitor != nullptr; }
    static std::optional<double> voiceSentAt(const MacPushToTalk& talk) { return talk.m_lastVoiceSentAt; }
};
