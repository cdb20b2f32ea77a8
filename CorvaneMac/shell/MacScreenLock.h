#pragma once

#include "platform/ScreenLockProbe.h"

#include <QObject>

// The application's view of whether the user is away: the lock and screensaver flags that the
// desktop's events move, checked against the probe's latest answers. Only a fresh probe answer
// makes the screen known to be unlocked again; an unknown answer counts as locked. It never
// touches talk itself: it asks for an interruption or a resynchronisation of the Escape hot key
// through its signals. Main thread only.
class MacScreenLock final : public QObject {
    Q_OBJECT

public:
    // `probe` must outlive this object.
    explicit MacScreenLock(ScreenLockProbe& probe, QObject* parent = nullptr);

    // Takes the screensaver flag from the probe's first answer and follows the desktop's events.
    void start();

    bool screenLockReported() const { return m_screenLockReported; }
    bool screenSaverRunning() const { return m_screenSaverRunning; }
    // Neither flag set and the session answers unlocked; reads no new answer.
    bool knownUnlocked() const;
    // Brings both flags up to the probe's latest answers: true when the screen is, or must be
    // taken as, locked or the screensaver runs.
    bool refreshLockState();
    bool captureIsAllowed() { return !refreshLockState(); }

Q_SIGNALS:
    // Stop capture and dictation, pause the review and release the Escape hot key.
    void interruptRequested();
    // The screen is known to be unlocked again after a lock, a wake or a return to the session.
    void resyncRequested();
    // A lock check found the screen unlocked ("Unlock to talk" may go).
    void unlockConfirmed();

private:
    void onSessionEvent(ScreenLockProbe::SessionEvent event);
    void onProbed();
    void recheck();

    ScreenLockProbe& m_probe;
    bool m_screenLockReported = false;
    bool m_screenSaverRunning = false;
    bool m_started = false;
    bool m_recheckPending = false;
};
