#pragma once

#include "hub/MacSTTHints.h"
#include "hub/Pairing.h"
#include "hub/SessionCard.h"
#include "platform/HotKeyGrabber.h"
#include "platform/ModifierKeyMonitor.h"
#include "platform/SettingsKey.h"
#include "talk/MacTalkHub.h"
#include "talk/MacTalkPhase.h"
#include "talk/MacTalkPress.h"
#include "talk/MacTalkRecording.h"

#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class MacHotKey;
class UserDefaults;

// The thread the user is looking at, sent with a capture as a routing hint.
struct MacTalkContextHint {
    QString origin;
    QString thread;

    bool operator==(const MacTalkContextHint&) const = default;
};

// What the application tells the talk controller; each default answers as if nothing else existed.
struct MacTalkHooks {
    std::function<QList<SessionCard>()> eligibleSessions = [] { return QList<SessionCard>(); };
    std::function<std::optional<SessionCard>()> preferredRecipient = [] { return std::optional<SessionCard>(); };
    std::function<std::optional<MacTalkContextHint>()> contextHint = [] { return std::optional<MacTalkContextHint>(); };
    // None until a recorder is available.
    std::function<std::unique_ptr<MacTalkRecording>()> makeRecorder = [] {
        return std::unique_ptr<MacTalkRecording>();
    };
    // The desktop's key grab and keyboard monitor for each talk shortcut hot key; none: the shortcut
    // cannot be registered.
    std::function<std::unique_ptr<HotKeyGrabber>()> makeHotKeyGrabber = [] { return std::unique_ptr<HotKeyGrabber>(); };
    std::function<std::unique_ptr<ModifierKeyMonitor>()> makeModifierKeyMonitor = [] {
        return std::unique_ptr<ModifierKeyMonitor>();
    };
    std::function<std::optional<MacSTTHints>()> sttHints = [] { return std::optional<MacSTTHints>(); };
    std::function<bool()> voiceprintEnrolled = [] { return false; };
    std::function<std::optional<QString>()> speechLanguage = [] { return std::optional<QString>(); };
    std::function<bool()> isMuted = [] { return false; };
    // The voice-input preferences' default countdown until the application supplies the user's.
    std::function<double()> cooldownSeconds = [] { return 2.5; };
    // The send chime lives above this controller; the application installs it.
    std::function<void()> playSendEarcon = [] {};
    std::function<bool()> canStart = [] { return true; };
    std::function<bool()> appIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    std::function<bool()> captureIsVisible = [] { return true; };
    std::function<bool()> shortcutEchoAllowed = [] { return false; };
    std::function<bool()> echoIsVisible = [] { return false; };
    std::function<std::optional<bool>()> captureVoicePolicy = [] { return std::optional<bool>(); };
    std::function<bool()> deliveryReceiptsAdvertised = [] { return false; };
    std::function<void(const Pairing& pairing)> releaseUnconfirmed = [](const Pairing&) {};
    // False while the screen is locked or the screensaver runs.
    std::function<bool()> captureIsAllowed = [] { return true; };
};

// The talk controller: one capture or review at a time, driven by the talk key, the talk shortcut
// and the shell. It reaches the rest of the application only through its hooks, which answer
// harmlessly until the application installs its own. Main thread only. Every published field
// announces each change (never an unchanged value) through its own signal and then changed().
class MacPushToTalk final : public QObject {
    Q_OBJECT

public:
    // The panel follows each new phase, so both share one type.
    using Phase = MacTalkPhase;
    using ContextHint = MacTalkContextHint;

    // User-defaults keys of the talk shortcut: switched on (absent: on) and the chosen key
    // (absent or unknown: right Option).
    static constexpr SettingsKey ShortcutEnabledKey{u"cv.mac.talkShortcut", u"MacPushToTalk", u"true"};
    static constexpr SettingsKey ShortcutKeyKey{u"cv.mac.talkShortcutKey", u"MacPushToTalk", u"rightOption"};

    // `defaults` and `clock` must outlive the controller.
    MacPushToTalk(UserDefaults& defaults, const Clock& clock, QObject* parent = nullptr);
    ~MacPushToTalk() override;

    // Published fields.
    Phase phase() const { return m_phase; }
    // The text shown in phase notice; empty when there is nothing to say.
    const QString& notice() const { return m_notice; }
    // The panel root and the shell clear it.
    void setNotice(const QString& notice);
    // The automatic-send countdown runs.
    bool counting() const { return m_counting; }
    const std::optional<SessionCard>& lockedRecipient() const { return m_lockedRecipient; }
    // A sent voice message whose delivery is not confirmed.
    bool unresolvedDelivery() const { return m_unresolvedDelivery; }
    const std::optional<QString>& shortcutError() const { return m_shortcutError; }
    // Written by the shell: Escape is held as a hot key for a shortcut capture.
    bool shortcutEscapeHeld() const { return m_shortcutEscapeHeld; }
    void setShortcutEscapeHeld(bool held);
    // Written by the shell: the panel window is key.
    bool panelIsKey() const { return m_panelIsKey; }
    void setPanelIsKey(bool key);

    // Plain fields.
    bool startedFromShortcut() const { return m_startedFromShortcut; }
    const MacTalkPress& pressState() const { return m_pressState; }
    // The recorder of the capture in progress; none between captures.
    MacTalkRecording* recorder() const { return m_recorder.get(); }
    // Monotonic clock of all talk timing, seconds.
    double monotonicNow() const;

    // Replaces every hook at once.
    void install(MacTalkHooks hooks);
    const MacTalkHooks& hooks() const { return m_hooks; }

    // Installs the hub and the shortcut's panel opener, then makes the hot key of the stored
    // talk shortcut and registers it when the shortcut is switched on; a registration that fails
    // publishes its shortcutError.
    void attach(std::function<std::shared_ptr<MacTalkHub>()> clientBuilder, std::function<void()> openFromShortcut);
    // The talk shortcut's key, once attached.
    MacHotKey* hotKey() const { return m_hotKey.get(); }

    // Abandons the current capture or review and returns to idle with no notice.
    void cancel();
    // Stops the automatic-send countdown; the draft stays.
    void pauseAutoSend();
    void press(MacTalkInput input, bool installMouseUpMonitor);
    void release(MacTalkInput input);

    // The microphone is asked for, opening, recording or its clip is being transcribed.
    bool isMicFlowActive() const;
    // The microphone flow, or a draft under review or being sent.
    bool isTalkProtected() const;
    // The eligible sessions that talk may address: with a route, not offline, and with an origin
    // and a thread that are non-empty and unchanged by display cleaning.
    QList<SessionCard> eligibleRecipients() const;
    // The user may dismiss the notice: any notice but the two that stay until their cause is gone.
    bool canDismissNotice() const;
    // Clears the notice and returns to idle.
    void dismissNotice();
    // The screen is unlocked: the locked-screen notice goes, and with it phase notice.
    void clearUnlockNotice();

    static QString unlockNotice();
    static QString microphonePermissionNotice();
    // The rules behind the three questions above, for any phase and notice.
    static bool isMicFlowPhase(Phase phase);
    static bool isProtectedPhase(Phase phase);
    static bool noticeIsDismissible(Phase phase, const QString& notice);

Q_SIGNALS:
    void phaseChanged(MacPushToTalk::Phase phase);
    void noticeChanged(const QString& notice);
    void countingChanged(bool counting);
    void lockedRecipientChanged();
    void unresolvedDeliveryChanged(bool unresolved);
    void shortcutErrorChanged();
    void shortcutEscapeHeldChanged(bool held);
    void panelIsKeyChanged(bool key);
    // After any published field changed.
    void changed();

private:
    // Puts tests' controllers into the phases that captures reach.
    friend struct MacPushToTalkTestPeer;

    void setPhase(Phase phase);
    void setCounting(bool counting);
    void setShortcutError(const std::optional<QString>& error);

    UserDefaults& m_defaults;
    const Clock& m_clock;
    MacTalkHooks m_hooks;
    // Set through attach.
    std::function<std::shared_ptr<MacTalkHub>()> m_client = [] { return std::shared_ptr<MacTalkHub>(); };
    std::function<void()> m_openFromShortcut = [] {};
    Phase m_phase = Phase::idle;
    QString m_notice;
    bool m_counting = false;
    std::optional<SessionCard> m_lockedRecipient;
    bool m_unresolvedDelivery = false;
    std::optional<QString> m_shortcutError;
    bool m_shortcutEscapeHeld = false;
    bool m_panelIsKey = false;
    bool m_startedFromShortcut = false;
    MacTalkPress m_pressState;
    std::unique_ptr<MacTalkRecording> m_recorder;
    std::unique_ptr<MacHotKey> m_hotKey;
    // Number of the talk cycle; every cancel moves it on.
    qint64 m_generation = 0;
};
