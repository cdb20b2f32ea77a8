#include "shell/MacScreenLock.h"

MacScreenLock::MacScreenLock(ScreenLockProbe& probe, QObject* parent)
    : QObject(parent)
    , m_probe(probe)
{
}

void MacScreenLock::start()
{
    if (m_started)
        return;
    m_started = true;
    connect(&m_probe, &ScreenLockProbe::sessionEvent, this, &MacScreenLock::onSessionEvent);
    connect(&m_probe, &ScreenLockProbe::probed, this, &MacScreenLock::onProbed);
    m_probe.probe();
}

bool MacScreenLock::knownUnlocked() const
{
    return !m_screenLockReported && !m_screenSaverRunning && m_probe.sessionLocked() == false;
}

bool MacScreenLock::refreshLockState()
{
    const std::optional<bool> locked = m_probe.sessionLocked();
    if (!locked)
        return true;
    m_screenLockReported = *locked;
    if (*locked)
        return true;
    if (const std::optional<bool> saver = m_probe.screenSaverRunning())
        m_screenSaverRunning = *saver;
    if (m_screenSaverRunning)
        return true;
    Q_EMIT unlockConfirmed();
    return false;
}

void MacScreenLock::onSessionEvent(ScreenLockProbe::SessionEvent event)
{
    using Event = ScreenLockProbe::SessionEvent;
    switch (event) {
    case Event::locked:
        m_screenLockReported = true;
        Q_EMIT interruptRequested();
        break;
    case Event::screenSaverStarted:
        m_screenSaverRunning = true;
        Q_EMIT interruptRequested();
        break;
    case Event::unlocked:
        m_screenLockReported = false;
        recheck();
        break;
    case Event::screenSaverStopped:
        m_screenSaverRunning = false;
        recheck();
        break;
    case Event::woke:
    case Event::sessionActivated:
        recheck();
        break;
    case Event::willSleep:
    case Event::sessionResigned:
        Q_EMIT interruptRequested();
        break;
    }
}

void MacScreenLock::recheck()
{
    // The answers in hand may predate the event; the check waits for fresh ones.
    m_recheckPending = true;
    m_probe.probe();
}

void MacScreenLock::onProbed()
{
    if (!m_recheckPending) {
        // The first answer at start: only the screensaver flag is taken from it.
        if (const std::optional<bool> saver = m_probe.screenSaverRunning())
            m_screenSaverRunning = *saver;
        return;
    }
    m_recheckPending = false;
    if (refreshLockState())
        Q_EMIT interruptRequested();
    else
        Q_EMIT resyncRequested();
}
