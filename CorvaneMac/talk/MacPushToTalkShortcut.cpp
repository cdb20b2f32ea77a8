// The talk shortcut: its hot key, whether it is switched on, which key it is, and why it could not
// be registered.

#include "talk/MacPushToTalk.h"

#include "platform/UserDefaults.h"
#include "talk/MacHotKey.h"

namespace {

// The talk shortcut's hot key, beside the Escape hot key.
constexpr quint32 TalkHotKeyIdentifier = 1;

}  // namespace

std::unique_ptr<MacHotKey> MacPushToTalk::makeHotKey()
{
    // The hot key keeps these handlers, so they hold a guarded pointer and do nothing once the
    // controller is gone.
    const QPointer<MacPushToTalk> self(this);
    MacHotKey::Settings settings;
    settings.handle = [self](bool pressed) {
        if (self)
            self->handleShortcut(pressed);
    };
    settings.onChordCancel = [self] {
        if (self)
            self->shortcutChordCancelled();
    };
    settings.onEscape = [self] {
        if (self)
            self->shortcutEscaped();
    };
    // The key is fixed when the hot key is made, which is why setShortcutKey builds a new one.
    settings.shortcutKey = m_shortcutKey;
    // Only the Control-Option-Space chord is registered by key code and modifiers.
    settings.keyCode = MacHotKey::SpaceKeyCode;
    settings.modifiers = MacHotKey::ControlMask | MacHotKey::OptionMask;
    settings.identifier = TalkHotKeyIdentifier;
    settings.grabber = m_hooks.makeHotKeyGrabber();
    settings.monitor = m_hooks.makeModifierKeyMonitor();
    return std::make_unique<MacHotKey>(std::move(settings));
}

void MacPushToTalk::setShortcutEnabled(bool enabled)
{
    if (enabled == m_shortcutEnabled)
        return;
    // Must come before registerShortcut, which returns at once while m_shortcutEnabled is false.
    publish(m_shortcutEnabled, enabled, &MacPushToTalk::shortcutEnabledChanged);
    m_defaults.setBool(ShortcutEnabledKey, enabled);
    if (enabled) {
        registerShortcut();
        return;
    }
    if (m_hotKey)
        m_hotKey->unregister();
    // A shortcut that is switched off has no registration to fail, so an old error is cleared.
    publish(m_shortcutError, std::optional<QString>(), &MacPushToTalk::shortcutErrorChanged);
}

void MacPushToTalk::setShortcutKey(MacTalkShortcutKey key)
{
    if (key == m_shortcutKey)
        return;
    publish(m_shortcutKey, key, &MacPushToTalk::shortcutKeyChanged);
    // The right Option key is stored as a missing entry, any other key by its raw value.
    if (key == MacTalkShortcutKey::rightOption)
        m_defaults.remove(ShortcutKeyKey);
    else
        m_defaults.setString(ShortcutKeyKey, rawValue(key));
    if (m_hotKey) {
        // The old hot key lets go of its registration before the new one is made, so the two never
        // hold it together.
        m_hotKey->unregister();
        m_hotKey = makeHotKey();
    }
    publish(m_shortcutError, std::optional<QString>(), &MacPushToTalk::shortcutErrorChanged);
    // While the shortcut is off, the new hot key stays unregistered until setShortcutEnabled turns
    // it on.
    if (m_shortcutEnabled && m_hotKey)
        registerShortcut();
}

void MacPushToTalk::registerShortcut()
{
    if (!m_shortcutEnabled || !m_hotKey)
        return;
    // A key that needs no hot key registration is watched through monitors instead. Both ways give
    // a status that is turned into the error text in the same manner.
    const qint32 status = m_hotKey->usesHotKeyRegistration() ? m_hotKey->registerHotKey() : m_hotKey->installMonitors();
    publish(m_shortcutError, shortcutRegistrationError(m_shortcutKey, status), &MacPushToTalk::shortcutErrorChanged);
}
