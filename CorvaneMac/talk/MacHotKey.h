#pragma once

#include "platform/HotKeyGrabber.h"
#include "platform/ModifierKeyMonitor.h"
#include "talk/MacTalkShortcutKey.h"

#include <QMetaObject>
#include <QTimer>
#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One global key that reports each press and release to its owner: the talk shortcut or Escape.
// Escape and the Control-Option-Space chord are registered as hot keys (registerHotKey), taken
// through the desktop's key grab; the modifier-only keys are followed through the desktop's
// keyboard monitor (installMonitors), with a watchdog that ends a press whose release the monitor
// missed. Another key pressed while a modifier-only key is held is a chord: it cancels the press,
// and the key counts again only once it has been released. Escape pressed while the key is held,
// whichever key it is, ends the press as an Escape of its own rather than a chord or a release. A
// status of 0 means the key is registered. Main thread only.
class MacHotKey final {
public:
    // The status of a registration that this desktop cannot serve: no key grab or keyboard monitor,
    // or a key that never reaches it (Fn/Globe).
    static constexpr qint32 UnavailableStatus = -1;
    // The status of a key grab that the desktop refused, for example because another client holds
    // the key.
    static constexpr qint32 RefusedStatus = -9878;
    // The status of monitors that see only the keys typed in this application's windows: the key
    // works only while the application is in front.
    static constexpr qint32 NoListenAccessStatus = -54;

    // Key codes and modifier bits of a registration, as the rest of the application names them.
    static constexpr quint32 SpaceKeyCode = 49;
    static constexpr quint32 EscapeKeyCode = 53;
    static constexpr quint32 CommandMask = 0x0100;
    static constexpr quint32 ShiftMask = 0x0200;
    static constexpr quint32 OptionMask = 0x0800;
    static constexpr quint32 ControlMask = 0x1000;

    // How often the watchdog asks whether a modifier-only key is still held.
    static constexpr int WatchdogIntervalMs = 150;

    struct Settings {
        // True on a press, false on a release.
        std::function<void(bool pressed)> handle;
        // Called instead of the release when a chord cancels a press; may be empty.
        std::function<void()> onChordCancel;
        // Called instead of the release when Escape goes down while the key is held; the key counts
        // again once it has been let go. May be empty: Escape is then a chord of a monitored key like
        // any other, and the chord's grab passes it over.
        std::function<void()> onEscape;
        // Watches Escape: modifier and key-down reports are ignored.
        bool escape = false;
        MacTalkShortcutKey shortcutKey = MacTalkShortcutKey::rightOption;
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        quint32 identifier = 0;
        // The desktop's key grab for registerHotKey; none refuses every registration.
        std::unique_ptr<HotKeyGrabber> grabber;
        // The desktop's keyboard for installMonitors; none refuses every installation.
        std::unique_ptr<ModifierKeyMonitor> monitor;
    };

    explicit MacHotKey(Settings settings);
    ~MacHotKey();
    MacHotKey(const MacHotKey&) = delete;
    MacHotKey& operator=(const MacHotKey&) = delete;

    const std::function<void(bool pressed)>& handle() const { return m_settings.handle; }
    const std::function<void()>& onChordCancel() const { return m_settings.onChordCancel; }
    const std::function<void()>& onEscape() const { return m_settings.onEscape; }
    bool escape() const { return m_settings.escape; }
    MacTalkShortcutKey shortcutKey() const { return m_settings.shortcutKey; }
    quint32 keyCode() const { return m_settings.keyCode; }
    quint32 modifiers() const { return m_settings.modifiers; }
    quint32 identifier() const { return m_settings.identifier; }
    bool isDown() const { return m_isDown; }
    // The key is down now, as the desktop says: a press that a chord or Escape ended still counts
    // until the key is let go.
    bool keyHeldNow();
    bool registered() const { return m_registration.has_value(); }
    bool monitorsActive() const { return m_monitorsActive; }
    bool suppressedUntilRelease() const { return m_suppressedUntilRelease; }
    bool watchdogRunning() const { return m_watchdog.isActive(); }

    // Escape and the chord go through registerHotKey, every other key through installMonitors.
    bool usesHotKeyRegistration() const;

    // 0 at once when already registered.
    qint32 registerHotKey();
    // Starts following the key; once started, a second call starts nothing more but tells again
    // whether other applications' keys are seen.
    qint32 installMonitors();
    // Stops watching the key; a press still held is reported as released.
    void unregister();

    // The monitor's reports: a modifier key went down or up, another key went down, Escape went down.
    void handleFlags(ModifierKeys held);
    void handleKeyDown();
    void handleEscapeDown();
    // The watchdog's check, every WatchdogIntervalMs while a monitored key is down.
    void watchdogTick();

    // The chord of a registration's key code and modifier mask; none for a key no grab serves.
    static std::optional<HotKeyChord> chordFor(quint32 keyCode, quint32 modifiers);
    // The modifier key that stands for a shortcut key alone; none for Fn/Globe, which never
    // reaches the desktop, and for the chord.
    static std::optional<ModifierKey> modifierKeyFor(MacTalkShortcutKey key);

private:
    void handleHotKeyEvent(bool pressed);
    void handleGrabbedEscape();
    // A key going down while a monitored key is held ends the press until the key is let go;
    // false when no press was held.
    bool endHeldPress();
    void report(bool pressed);
    void reportChordCancel();
    void removeMonitors();
    void releaseGrab();

    Settings m_settings;
    // The grabber's press and release, and its Escape.
    using Registration = std::array<QMetaObject::Connection, 2>;
    std::optional<Registration> m_registration;
    std::vector<QMetaObject::Connection> m_monitorConnections;
    QTimer m_watchdog;
    bool m_monitorsActive = false;
    bool m_isDown = false;
    bool m_suppressedUntilRelease = false;
};
