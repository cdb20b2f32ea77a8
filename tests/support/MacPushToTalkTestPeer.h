#pragma once

#include "talk/MacPushToTalk.h"

// Moves a talk controller through the phases a capture goes through, publishing each change as a
// capture would, for tests of what reacts to them.
struct MacPushToTalkTestPeer {
    static void enter(MacPushToTalk& talk, MacPushToTalk::Phase phase, bool fromShortcut = false)
    {
        talk.m_startedFromShortcut = fromShortcut;
        talk.setPhase(phase);
    }
    static void startCountdown(MacPushToTalk& talk) { talk.setCounting(true); }
    static void showNotice(MacPushToTalk& talk, const QString& notice)
    {
        talk.setNotice(notice);
        talk.setPhase(MacPushToTalk::Phase::notice);
    }
    // Runs the panel opener that attach installed.
    static void openFromShortcut(MacPushToTalk& talk) { talk.m_openFromShortcut(); }
};
