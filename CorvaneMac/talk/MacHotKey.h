#pragma once

#include "platform/HotKeyGrabber.h"
#include "talk/MacTalkShortcutKey.h"

#include <QMetaObject>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// One global key that reports each press and release to its owner: the talk shortcut or Escape.
// Escape and the Control-Option-Space chord are registered as hot keys (registerHotKey), taken
// through the desktop's key grab; the modifier-only keys are followed through monitors
// (installMonitors). A status of 0 means the key is registered. Main thread only.
class MacHotKey final {
public:
    // The status of a registration that no key grab of this desktop can serve.
    static constexpr qint32 UnavailableStatus = -1;
    // The status of a key grab that the desktop refused, for example because another client holds
    // the key.
    static constexpr qint32 RefusedStatus = -9878;

    // Key codes and modifier bits of a registration, as the rest of the application names them.
    static constexpr quint32 SpaceKeyCode = 49;
    static constexpr quint32 EscapeKeyCode = 53;
    static constexpr quint32 CommandMask = 0x0100;
    static constexpr quint32 ShiftMask = 0x0200;
    static constexpr quint32 OptionMask = 0x0800;
    static constexpr quint32 ControlMask = 0x1000;

    struct Settings {
        // True on a press, false on a release.
        std::function<void(bool pressed)> handle;
        // Called instead of the release when a chord cancels a press; may be empty.
        std::function<void()> onChordCancel;
        // Watches Escape: modifier-flag and key-down events are ignored.
        bool escape = false;
        MacTalkShortcutKey shortcutKey = MacTalkShortcutKey::rightOption;
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        quint32 identifier = 0;
        // The desktop's key grab for registerHotKey; none refuses every registration.
        std::unique_ptr<HotKeyGrabber> grabber;
    };

    explicit MacHotKey(Settings settings);
    ~MacHotKey();
    MacHotKey(const MacHotKey&) = delete;
    MacHotKey& operator=(const MacHotKey&) = delete;

    const std::function<void(bool pressed)>& handle() const { return m_settings.handle; }
    const std::function<void()>& onChordCancel() const { return m_settings.onChordCancel; }
    bool escape() const { return m_settings.escape; }
    MacTalkShortcutKey shortcutKey() const { return m_settings.shortcutKey; }
    quint32 keyCode() const { return m_settings.keyCode; }
    quint32 modifiers() const { return m_settings.modifiers; }
    quint32 identifier() const { return m_settings.identifier; }
    bool isDown() const { return m_isDown; }
    bool registered() const { return m_registration.has_value(); }

    // Escape and the chord go through registerHotKey, every other key through installMonitors.
    bool usesHotKeyRegistration() const;

    // 0 at once when already registered.
    qint32 registerHotKey();
    qint32 installMonitors();
    // Stops watching the key; a press still held is reported as released.
    void unregister();

    // The chord of a registration's key code and modifier mask; none for a key no grab serves.
    static std::optional<HotKeyChord> chordFor(quint32 keyCode, quint32 modifiers);

private:
    void handleHotKeyEvent(bool pressed);
    void releaseGrab();

    Settings m_settings;
    std::optional<QMetaObject::Connection> m_registration;
    bool m_isDown = false;
};
