#include "talk/MacHotKey.h"

#include <QObject>

#include <utility>

MacHotKey::MacHotKey(Settings settings) : m_settings(std::move(settings)) {}

MacHotKey::~MacHotKey()
{
    // Going away reports no release: the owner is going too.
    releaseGrab();
}

bool MacHotKey::usesHotKeyRegistration() const
{
    return m_settings.escape || m_settings.shortcutKey == MacTalkShortcutKey::controlOptionSpace;
}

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

qint32 MacHotKey::registerHotKey()
{
    if (m_registration)
        return 0;
    HotKeyGrabber* grabber = m_settings.grabber.get();
    const std::optional<HotKeyChord> chord = chordFor(m_settings.keyCode, m_settings.modifiers);
    if (!grabber || !chord)
        return UnavailableStatus;
    const QMetaObject::Connection connection =
        QObject::connect(grabber, &HotKeyGrabber::activated, grabber, [this](bool pressed) { handleHotKeyEvent(pressed); });
    if (!grabber->grab(*chord)) {
        QObject::disconnect(connection);
        return RefusedStatus;
    }
    m_registration = connection;
    return 0;
}

// No modifier-only key can be followed outside the application on this desktop.
qint32 MacHotKey::installMonitors()
{
    return UnavailableStatus;
}

void MacHotKey::handleHotKeyEvent(bool pressed)
{
    if (pressed == m_isDown)
        return;
    m_isDown = pressed;
    if (m_settings.handle)
        m_settings.handle(pressed);
}

void MacHotKey::unregister()
{
    if (m_isDown) {
        m_isDown = false;
        if (m_settings.handle)
            m_settings.handle(false);
    }
    releaseGrab();
}

void MacHotKey::releaseGrab()
{
    if (!m_registration)
        return;
    QObject::disconnect(*m_registration);
    m_registration.reset();
    m_settings.grabber->release();
}
