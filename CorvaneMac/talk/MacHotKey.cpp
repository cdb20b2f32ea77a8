/*
 * Turns two kinds of keyboard source into one stream of press, release and cancel callbacks.
 * registerHotKey listens to a grabber for a whole chord, and installMonitors listens to a monitor
 * for one held modifier key. Both work on m_isDown, which is updated before a callback runs, so
 * repeated events are not reported twice. m_suppressedUntilRelease keeps a cancelled modifier
 * press from starting again while the key stays down. The watchdog ends a monitored press whose
 * release event never came, and unregister undoes both sources.
 */
#include "talk/MacHotKey.h"

#include <QObject>

#include <utility>

MacHotKey::MacHotKey(Settings settings) : m_settings(std::move(settings))
{
    m_watchdog.setInterval(WatchdogIntervalMs);
    m_watchdog.callOnTimeout([this] { watchdogTick(); });
}

MacHotKey::~MacHotKey()
{
    // Going away reports no release: the owner is going too.
    m_watchdog.stop();
    // The connected lambdas capture this object, but their context is the monitor or the grabber,
    // so Qt would not drop them when this object goes. They must be cut here.
    removeMonitors();
    releaseGrab();
}

bool MacHotKey::keyHeldNow()
{
    if (m_isDown)
        return true;
    const std::optional<ModifierKey> key = modifierKeyFor(m_settings.shortcutKey);
    // Asks the monitor for the live state, so a key still held after a cancelled press counts as
    // held although m_isDown is false. m_monitorsActive also ensures that there is a monitor to
    // ask.
    return key && m_monitorsActive && m_settings.monitor->heldModifiers().testFlag(*key);
}

bool MacHotKey::usesHotKeyRegistration() const
{
    return m_settings.escape || m_settings.shortcutKey == MacTalkShortcutKey::controlOptionSpace;
}

// Translates only Escape and Space; another key code gives none, which registerHotKey turns into
// UnavailableStatus. Space with ControlMask and OptionMask becomes Key_Space with the Control and
// Alt modifiers.
std::optional<HotKeyChord> MacHotKey::chordFor(quint32 keyCode, quint32 modifiers)
{
    HotKeyChord chord;
    if (keyCode == EscapeKeyCode)
        chord.key = Qt::Key_Escape;
    else if (keyCode == SpaceKeyCode)
        chord.key = Qt::Key_Space;
    else
        return std::nullopt;
    if (modifiers & ControlMask)
        chord.modifiers |= Qt::ControlModifier;
    if (modifiers & OptionMask)
        chord.modifiers |= Qt::AltModifier;
    if (modifiers & ShiftMask)
        chord.modifiers |= Qt::ShiftModifier;
    if (modifiers & CommandMask)
        chord.modifiers |= Qt::MetaModifier;
    return chord;
}

std::optional<ModifierKey> MacHotKey::modifierKeyFor(MacTalkShortcutKey key)
{
    switch (key) {
    case MacTalkShortcutKey::rightOption:
        return ModifierKey::rightOption;
    case MacTalkShortcutKey::rightCommand:
        return ModifierKey::rightCommand;
    // Neither choice is a single modifier key the monitor can test, so installMonitors refuses
    // both.
    case MacTalkShortcutKey::fnGlobe:
    case MacTalkShortcutKey::controlOptionSpace:
        return std::nullopt;
    }
    return std::nullopt;
}

qint32 MacHotKey::registerHotKey()
{
    // A second call reports success and keeps the existing grab.
    if (m_registration)
        return 0;
    HotKeyGrabber* grabber = m_settings.grabber.get();
    const std::optional<HotKeyChord> chord = chordFor(m_settings.keyCode, m_settings.modifiers);
    if (!grabber || !chord)
        return UnavailableStatus;
    // Connected before the grab, so a press that follows it at once is not missed; a refused grab
    // cuts the connections again.
    Registration registration{
        QObject::connect(grabber, &HotKeyGrabber::activated, grabber,
                         [this](bool pressed) { handleHotKeyEvent(pressed); }),
        QObject::connect(grabber, &HotKeyGrabber::escapePressed, grabber, [this] { handleGrabbedEscape(); }),
    };
    if (!grabber->grab(*chord)) {
        for (const QMetaObject::Connection& connection : registration)
            QObject::disconnect(connection);
        return RefusedStatus;
    }
    // Stored only after the grab succeeded, so releaseGrab never releases one that was not
    // obtained.
    m_registration = registration;
    return 0;
}

qint32 MacHotKey::installMonitors()
{
    ModifierKeyMonitor* monitor = m_settings.monitor.get();
    if (m_settings.escape || !monitor || !modifierKeyFor(m_settings.shortcutKey))
        return UnavailableStatus;
    if (!m_monitorsActive) {
        m_monitorConnections = {
            QObject::connect(monitor, &ModifierKeyMonitor::modifierKeyChanged, monitor,
                             [this](ModifierKeys held) { handleFlags(held); }),
            QObject::connect(monitor, &ModifierKeyMonitor::keyPressed, monitor, [this] { handleKeyDown(); }),
            QObject::connect(monitor, &ModifierKeyMonitor::escapePressed, monitor, [this] { handleEscapeDown(); }),
        };
        if (!monitor->start()) {
            // m_monitorsActive is still false here, so this only cuts the connections and does not
            // stop a monitor that failed to start.
            removeMonitors();
            return UnavailableStatus;
        }
        m_monitorsActive = true;
    }
    // Monitors that see only this application's keys stay installed: the key works while it is in front.
    return monitor->followsOtherApplications() ? 0 : NoListenAccessStatus;
}

void MacHotKey::handleHotKeyEvent(bool pressed)
{
    // Drops repeats, and also the release that follows an Escape, which has already cleared
    // m_isDown.
    if (pressed == m_isDown)
        return;
    m_isDown = pressed;
    report(pressed);
}

void MacHotKey::handleGrabbedEscape()
{
    // The Escape hot key is Escape itself; the chord is let go before it counts again.
    if (m_settings.escape || !m_isDown || !m_settings.onEscape)
        return;
    m_isDown = false;
    m_settings.onEscape();
}

// Works from the full set of held modifiers at each change. With right Option as the key, adding
// Shift cancels the press; letting go of Shift alone starts nothing, because the press is
// suppressed; letting go of Option clears that, and the next Option press counts.
void MacHotKey::handleFlags(ModifierKeys held)
{
    const std::optional<ModifierKey> key = modifierKeyFor(m_settings.shortcutKey);
    if (m_settings.escape || !key)
        return;
    const bool keyHeld = held.testFlag(*key);
    // Any other of Shift, Control, Option and Command, on either side.
    const bool chord = (held & ~ModifierKeys(*key)) != ModifierKeys();
    if (keyHeld && chord) {
        m_suppressedUntilRelease = true;
        if (m_isDown) {
            m_isDown = false;
            m_watchdog.stop();
            reportChordCancel();
        }
    } else if (keyHeld) {
        // Changes to other keys can arrive while this one stays held, so an already open or
        // suppressed press is left alone.
        if (m_isDown || m_suppressedUntilRelease)
            return;
        m_isDown = true;
        if (m_monitorsActive)
            m_watchdog.start();
        report(true);
    } else {
        m_suppressedUntilRelease = false;
        if (m_isDown) {
            m_isDown = false;
            m_watchdog.stop();
            report(false);
        }
    }
}

// A key typed while the modifier is held means a keyboard shortcut, not talk, so the press is
// cancelled; with no press open nothing is reported.
void MacHotKey::handleKeyDown()
{
    if (endHeldPress())
        reportChordCancel();
}

void MacHotKey::handleEscapeDown()
{
    // Without an Escape handler, Escape cancels like an ordinary key.
    if (!m_settings.onEscape)
        handleKeyDown();
    else if (endHeldPress())
        m_settings.onEscape();
}

// Closes an open modifier press without reporting it and tells the caller whether there was one,
// so the caller picks the callback. The key is still physically down, hence the suppression.
bool MacHotKey::endHeldPress()
{
    if (m_settings.escape || m_settings.shortcutKey == MacTalkShortcutKey::controlOptionSpace || !m_isDown)
        return false;
    m_isDown = false;
    m_suppressedUntilRelease = true;
    m_watchdog.stop();
    return true;
}

void MacHotKey::watchdogTick()
{
    if (!m_isDown || !m_monitorsActive) {
        m_watchdog.stop();
        return;
    }
    const std::optional<ModifierKey> key = modifierKeyFor(m_settings.shortcutKey);
    // Still held: the timer keeps running and looks again at the next tick.
    if (key && m_settings.monitor->heldModifiers().testFlag(*key))
        return;
    m_isDown = false;
    // The key is known to be up, so the next press may count at once.
    m_suppressedUntilRelease = false;
    m_watchdog.stop();
    report(false);
}

void MacHotKey::report(bool pressed)
{
    if (m_settings.handle)
        m_settings.handle(pressed);
}

void MacHotKey::reportChordCancel()
{
    // Without a cancel handler the press ends as a plain release, so whoever saw it start also
    // sees it end.
    if (m_settings.onChordCancel)
        m_settings.onChordCancel();
    else
        report(false);
}

void MacHotKey::unregister()
{
    m_watchdog.stop();
    removeMonitors();
    m_suppressedUntilRelease = false;
    // Unlike the destructor, this reports a release for an open press, so the handler is not left
    // waiting for one.
    if (m_isDown) {
        m_isDown = false;
        report(false);
    }
    releaseGrab();
}

void MacHotKey::removeMonitors()
{
    for (const QMetaObject::Connection& connection : m_monitorConnections)
        QObject::disconnect(connection);
    m_monitorConnections.clear();
    // Also keeps a null monitor from being dereferenced, since the flag is set only after a
    // successful start.
    if (m_monitorsActive)
        m_settings.monitor->stop();
    m_monitorsActive = false;
}

void MacHotKey::releaseGrab()
{
    if (!m_registration)
        return;
    // Cut before the grabber releases, so a signal sent during the release no longer reaches this
    // object.
    for (const QMetaObject::Connection& connection : *m_registration)
        QObject::disconnect(connection);
    m_registration.reset();
    m_settings.grabber->release();
}
