#pragma once

#include "talk/MacTalkShortcutKey.h"

#include <QtGlobal>

#include <functional>

// One global key that reports each press and release to its owner: the talk shortcut or Escape.
// Escape and the Control-Option-Space chord are registered as hot keys (registerHotKey); the
// modifier-only keys are followed through monitors (installMonitors). A status of 0 means the key
// is registered. Main thread only.
class MacHotKey final {
public:
    // The status of a registration that no key grab of this desktop can serve.
    static constexpr qint32 UnavailableStatus = -1;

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

    // Escape and the chord go through registerHotKey, every other key through installMonitors.
    bool usesHotKeyRegistration() const;

    qint32 registerHotKey();
    qint32 installMonitors();
    // Stops watching the key; a press still held is reported as released.
    void unregister();

private:
    Settings m_settings;
};
