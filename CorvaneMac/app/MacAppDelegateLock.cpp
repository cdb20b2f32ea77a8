// The delegate's screen lock: nothing is recorded or sent while the user may be away.

#include "app/MacAppDelegate.h"

#include "threads/MacThreadsModel.h"

// Without a lock object the answer is false: an unknown state counts as not unlocked when the
// Escape situation is built.
bool MacAppDelegate::screenKnownUnlocked() const
{
    return m_screenLock && m_screenLock->knownUnlocked();
}

// As above, a missing lock object means no capture.
bool MacAppDelegate::captureAllowed() const
{
    return m_screenLock && m_screenLock->captureIsAllowed();
}

void MacAppDelegate::installScreenLock()
{
    if (!m_screenLock)
        return;
    // The connections come before start(), so that anything the lock reports while starting is
    // heard.
    connect(m_screenLock.get(), &MacScreenLock::interruptRequested, this, &MacAppDelegate::interruptTalk);
    connect(m_screenLock.get(), &MacScreenLock::resyncRequested, this, [this] { syncShortcutEscape(); });
    connect(m_screenLock.get(), &MacScreenLock::unlockConfirmed, &m_talk, &MacPushToTalk::clearUnlockNotice);
    m_screenLock->start();
}

// Also runs when the capture engine's configuration changes. Escape and auto-send are dealt with
// first, whether or not the microphone is in use, and then whatever is recording is cancelled.
void MacAppDelegate::interruptTalk()
{
    releaseShortcutEscape();
    m_talk.pauseAutoSend();
    if (m_talk.isMicFlowActive())
        m_talk.cancel();
    threads().cancelAllVoice();
}
