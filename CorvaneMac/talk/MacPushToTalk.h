#pragma once

#include "hub/MacSTTHints.h"
#include "hub/Pairing.h"
#include "hub/SessionCard.h"
#include "hub/Suggestion.h"
#include "hub/ThreadRef.h"
#include "platform/AsyncTask.h"
#include "platform/HotKeyGrabber.h"
#include "platform/ModifierKeyMonitor.h"
#include "platform/SettingsKey.h"
#include "talk/Delivery.h"
#include "talk/LiveLevelGate.h"
#include "talk/MacLocalTranscript.h"
#include "talk/MacTalkHub.h"
#include "talk/MacTalkPhase.h"
#include "talk/MacTalkPress.h"
#include "talk/MacTalkRecording.h"
#include "talk/MacTalkShortcutKey.h"
#include "talk/TalkRecorder.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ApplicationInputMonitor;
class Clock;
class MacHotKey;
class Sleeper;
class TalkHold;
class UserDefaults;

// What the application tells the talk controller; each default answers as if nothing else existed.
struct MacTalkHooks {
    std::function<QList<SessionCard>()> eligibleSessions = [] { return QList<SessionCard>(); };
    std::function<std::optional<SessionCard>()> preferredRecipient = [] { return std::optional<SessionCard>(); };
    std::function<std::optional<ThreadRef>()> contextHint = [] { return std::optional<ThreadRef>(); };
    // The recorder of one capture; the file recorder until the application installs its own.
    std::function<std::unique_ptr<MacTalkRecording>()> makeRecorder = [] {
        return std::unique_ptr<MacTalkRecording>(std::make_unique<TalkRecorder>());
    };
    // Whether the microphone may be used, and the request for it that the permission phase makes.
    std::function<TalkRecorder::Mic()> mic = &TalkRecorder::microphonePermission;
    std::function<QCoro::Task<bool>()> requestMicrophone = &TalkRecorder::requestPermission;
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
    // The paired hub answers; a capture started without it could reach nobody.
    std::function<bool()> hubReachable = [] { return true; };
    std::function<bool()> appIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    std::function<bool()> captureIsVisible = [] { return true; };
    std::function<bool()> shortcutEchoAllowed = [] { return false; };
    std::function<bool()> echoIsVisible = [] { return false; };
    std::function<std::optional<bool>()> captureVoicePolicy = [] { return std::optional<bool>(); };
    std::function<bool()> deliveryReceiptsAdvertised = [] { return false; };
    std::function<void(const Pairing& pairing)> releaseUnconfirmed = [](const Pairing&) {};
    // False while the screen is locked or the screensaver runs.
    std::function<bool()> captureIsAllowed = [] { return true; };

    // Review and send.
    // A screen reader runs: a draft is then never sent by itself.
    std::function<bool()> voiceOver = [] { return false; };

    // Capture processing.
    // The capture's text as this computer makes it (the speech-to-text manager); none: the hub
    // transcribes the audio. Throws CancellationError once the token is cancelled.
    std::function<QCoro::Task<std::optional<MacLocalTranscript>>(MacLocalTranscriptionRequest, CancelToken)>
        transcribe = [](MacLocalTranscriptionRequest, CancelToken) -> QCoro::Task<std::optional<MacLocalTranscript>> {
        co_return std::nullopt;
    };
};

// The talk controller: one capture or review at a time, from the first press of the talk key to
// the delivery of the voice draft, driven by the talk key, the talk shortcut and the shell. It
// reaches the hub only through the MacTalkHub its client gives, and the rest of the application
// only through its hooks, which answer harmlessly until the application installs its own. All
// talk timing reads the injected monotonic clock and sleeper. Every asynchronous step carries the
// generation of its talk cycle and changes nothing once a cancel moved it on, or once the
// controller is gone. Main thread only. Every published field announces each change (never an
// unchanged value) through its own signal and then changed().
class MacPushToTalk final : public QObject {
    Q_OBJECT

public:
    // The panel follows each new phase, so both share one type.
    using Phase = MacTalkPhase;
    // The thread the user is looking at, sent with a capture as a routing hint.
    using ContextHint = ThreadRef;
    // What a Send of the voice draft would do.
    using Delivery = ::Delivery;

    // What a capture that ended well hands to its processing.
    struct Capture {
        std::unique_ptr<MacTalkRecording> recorder;  // stopped; kept for its final preview text
        QString partialTranscript;
        QList<float> samples;
        std::optional<QString> speechLanguage;
        std::optional<MacSTTHints> sttHints;
        bool voiceprintEnrolled = false;
        std::optional<QString> targetTitle;  // the locked recipient's display name
        QStringList sessionNames;  // of every session, eligible or not
        std::optional<QString> continuationPrefix;
        std::shared_ptr<MacTalkHub> hub;
        std::optional<ContextHint> captureHint;
        QByteArray audio;
        Pairing pairing;
    };

    // User-defaults keys of the talk shortcut: switched on (absent: on) and the chosen key
    // (absent or unknown: right Option; right Option is stored by removing the key).
    static constexpr SettingsKey ShortcutEnabledKey{u"cv.mac.talkShortcut", u"MacPushToTalk", u"true"};
    static constexpr SettingsKey ShortcutKeyKey{u"cv.mac.talkShortcutKey", u"MacPushToTalk", u"rightOption"};

    // Talk timing, in seconds of the monotonic clock.
    // A press this soon after the last accepted press is ignored; tap callers keep the same
    // interval after the last release.
    static constexpr double RepressInterval = MacTalkPress::RepressInterval;
    // A release this long after its press ends the capture; a shorter one is a tap.
    static constexpr double HoldThreshold = MacTalkPress::HoldThreshold;
    // A shorter recording is dropped.
    static constexpr double ShortestRecording = 0.3;
    // A recording finishes by itself after this many whole seconds.
    static constexpr int LongestRecordingSeconds = 60;
    // The largest clip handed on, in bytes.
    static constexpr qsizetype LargestClip = 4'000'000;
    // The live level is published at most this often, and only on a change larger than LevelStep;
    // silence (exactly 0) at once.
    static constexpr double LevelInterval = LiveLevelGate::Interval;
    static constexpr double LevelStep = LiveLevelGate::Step;
    // How often the hub hears that the user is still talking.
    static constexpr double ListeningBeatSeconds = 45.0;
    // The longest wait for the live preview's final text once a recording ended.
    static constexpr double FinalTextWait = 0.8;

    // `defaults`, `clock` and `sleeper` must outlive the controller.
    MacPushToTalk(UserDefaults& defaults, const Clock& clock, Sleeper& sleeper, QObject* parent = nullptr);
    ~MacPushToTalk() override;

    // Published fields.
    Phase phase() const { return m_phase; }
    // The text shown in phase notice; empty when there is nothing to say.
    const QString& notice() const { return m_notice; }
    // The panel root and the shell clear it.
    void setNotice(const QString& notice);
    // Why the talk shortcut could not be registered.
    const std::optional<QString>& shortcutError() const { return m_shortcutError; }
    bool shortcutEnabled() const { return m_shortcutEnabled; }
    MacTalkShortcutKey shortcutKey() const { return m_shortcutKey; }
    // The hub's routing answer for the current capture.
    const std::optional<Suggestion>& suggestion() const { return m_suggestion; }
    // The recipient the capture was started toward; none when the hub is to route it.
    const std::optional<SessionCard>& lockedRecipient() const { return m_lockedRecipient; }
    // The recipient chosen for the draft.
    const std::optional<SessionCard>& target() const { return m_target; }
    // The automatic-send countdown runs.
    bool counting() const { return m_counting; }
    bool countdownPaused() const { return m_countdownPaused; }
    const std::optional<QDateTime>& countdownDeadline() const { return m_countdownDeadline; }
    // Written by the shell: Escape is held as a hot key for a shortcut capture.
    bool shortcutEscapeHeld() const { return m_shortcutEscapeHeld; }
    void setShortcutEscapeHeld(bool held);
    // Written by the shell: the panel window is key.
    bool panelIsKey() const { return m_panelIsKey; }
    void setPanelIsKey(bool key);
    // The voice draft under review.
    const QString& draft() const { return m_draft; }
    // Why a reviewed send was refused.
    const std::optional<QString>& reviewError() const { return m_reviewError; }
    // A sent voice message whose delivery is not confirmed.
    bool unresolvedDelivery() const { return m_unresolvedDelivery; }
    // Whole seconds recorded.
    int elapsed() const { return m_elapsed; }
    // The microphone level, 0 to 1.
    double liveLevel() const { return m_liveLevel; }
    // The live preview's partial transcript.
    const QString& livePartial() const { return m_livePartial; }
    // Length of the countdown, seconds.
    double countdownDuration() const { return m_countdownDuration; }
    // The capture extends the draft under review ("Add more").
    bool isContinuing() const { return m_isContinuing; }
    // The card of an unconfirmed held answer is open.
    bool unconfirmedCardIsOpen() const { return m_unconfirmedCardIsOpen; }

    // Plain fields.
    bool startedFromShortcut() const { return m_startedFromShortcut; }
    const MacTalkPress& pressState() const { return m_pressState; }
    // The recorder of the capture in progress; none between captures.
    MacTalkRecording* recorder() const { return m_recorder.get(); }
    // The listening beat of the current pairing, kept across its captures.
    TalkHold* hold() const { return m_hold.get(); }
    // Monotonic clock of all talk timing, seconds.
    double monotonicNow() const;
    // The wall clock of the same clock, which held answers expire by.
    QDateTime wallTime() const;

    // Replaces every hook at once.
    void install(MacTalkHooks hooks);
    const MacTalkHooks& hooks() const { return m_hooks; }

    // Installs the hub and the shortcut's panel opener, then makes the hot key of the talk
    // shortcut (once) and registers it when the shortcut is switched on; a registration that fails
    // publishes its shortcutError.
    void attach(std::function<std::shared_ptr<MacTalkHub>()> client, std::function<void()> openFromShortcut);
    // The talk shortcut's key, once attached.
    MacHotKey* hotKey() const { return m_hotKey.get(); }

    // The state and its phases.
    // Abandons the current capture or review: the cycle's tasks and recorder are cancelled, its
    // late results dropped, and the controller returns to idle with no notice.
    void cancel();
    // The eligible sessions that talk may address, in order: with a route, not offline, and with
    // an origin and a thread that are non-empty and unchanged by display cleaning.
    QList<SessionCard> eligibleRecipients() const;
    // The eligible recipient as it is now with the card's origin and thread, byte for byte.
    std::optional<SessionCard> matchingEligibleRecipient(const SessionCard& card) const;
    // The client's hub, only inside a talk cycle whose pairing it still has.
    std::shared_ptr<MacTalkHub> currentHub() const;
    // The locked-screen refusal: a capture in progress is cancelled and "Unlock to talk" shown.
    // Nothing under review is lost: a draft or a send keeps its phase.
    void refuseLocked();
    // The screen is unlocked: the locked-screen notice goes, and with it phase notice.
    void clearUnlockNotice();
    // The microphone is asked for, opening, recording or its clip is being transcribed.
    bool isMicFlowActive() const;
    // The microphone flow, or a draft under review or being sent.
    bool isTalkProtected() const;
    // The user may dismiss the notice: any notice but the two that stay until their cause is gone.
    bool canDismissNotice() const;
    // Clears the notice and returns to idle.
    void dismissNotice();
    // A draft waits for review from a shortcut capture while the panel is not key and no
    // countdown runs.
    bool choiceNeedsPanel() const;
    // An unconfirmed delivery may be sent again.
    bool canResend() const;
    // Started by the view that shows the permission phase: asks for the microphone once per cycle.
    void requestMicrophoneIfNeeded();

    // The talk inputs.
    void press(MacTalkInput input, bool installMouseUpMonitor);
    void release(MacTalkInput input);
    // "Add more": records more speech to append to the draft under review.
    void continueRecording(MacTalkInput input, bool installMouseUpMonitor, bool fromPress);
    // The talk shortcut's reports: its key went down or up, or became a chord with another key.
    void handleShortcut(bool isDown);
    void shortcutChordCancelled();
    // Escape went down while the talk shortcut's key was held.
    void shortcutEscaped();
    // Escape typed in the panel: while the shortcut's key is held it is the shortcut's Escape, and
    // true; false when the key is not held.
    bool escapeWithShortcutHeld();
    void setShortcutEnabled(bool enabled);
    void setShortcutKey(MacTalkShortcutKey key);
    // Registers the hot key when the shortcut is on and publishes why it could not be.
    void registerShortcut();

    // The capture lifecycle.
    // Called by the view that shows the opening phase: opens the microphone, and starts recording
    // once it is open. The phase stays opening until then; a second call meanwhile does nothing.
    void beginRecording();
    // Ends the recording and hands a usable clip to its processing.
    void finishRecording();

    // Review and send.
    // What a Send of the voice draft would do now; none while it cannot be sent.
    std::optional<Delivery> pendingDelivery() const;
    // Written by the talk views: the draft card is fully visible in its scroll area.
    bool draftExposed() const { return m_draftExposed; }
    void setDraftExposed(bool exposed) { m_draftExposed = exposed; }
    // Starts the automatic-send countdown when routing allowed it and everything around still
    // does; otherwise it pauses, or waits for a later call while the echo is not visible.
    void startCountdown();
    // Stops the automatic-send countdown for good and withdraws its eligibility; the draft stays.
    void pauseAutoSend();
    // The user picked a recipient among the recipient choices.
    void chooseRecipient(const SessionCard& card);
    // The user finished editing the draft.
    void updateDraft(const QString& text, bool keepRecipient);
    // Sends the reviewed `delivery` unless the current state would deliver anything else.
    // `confirmed`: the user confirmed this send; `automatic`: the countdown sends; `resend`: the
    // user confirmed sending again after an unconfirmed attempt.
    void sendReviewed(Delivery delivery, bool confirmed, bool automatic, bool resend);
    // The countdown's length for the suggestion's value, if any, and the configured one: 1.5 to
    // 3 s, 2.5 s for a value that is not finite.
    static double countdownSeconds(std::optional<double> suggested, double configured);
    // How often a running countdown checks that it may go on, seconds.
    static constexpr double CountdownCheckInterval = 0.1;

    // Routing and held card answers.
    // The eligible recipients the current suggestion's verdict names, in its order.
    QList<SessionCard> verdictCandidates() const;
    // Every recipient the review card offers for the current suggestion.
    QList<SessionCard> recipientChoices() const;
    // Sends the held card answer under review once everything it was obtained under still holds;
    // `resend`: the user confirmed sending it again after an unconfirmed attempt.
    void confirmHeldAnswer(HeldCardAnswer answer, bool resend);

    static QString unlockNotice();
    // The review card's error after a delivery the hub could not confirm.
    static QString unconfirmedDeliveryError();
    static QString microphonePermissionNotice();
    // The rules behind the three questions above, for any phase and notice.
    static bool isMicFlowPhase(Phase phase);
    static bool isProtectedPhase(Phase phase);
    static bool noticeIsDismissible(Phase phase, const QString& notice);

Q_SIGNALS:
    void phaseChanged(MacPushToTalk::Phase phase);
    void noticeChanged(const QString& notice);
    void shortcutErrorChanged();
    void shortcutEnabledChanged(bool enabled);
    void shortcutKeyChanged(MacTalkShortcutKey key);
    void suggestionChanged();
    void lockedRecipientChanged();
    void targetChanged();
    void countingChanged(bool counting);
    void countdownPausedChanged(bool paused);
    void countdownDeadlineChanged();
    void shortcutEscapeHeldChanged(bool held);
    void panelIsKeyChanged(bool key);
    void draftChanged(const QString& draft);
    void reviewErrorChanged();
    void unresolvedDeliveryChanged(bool unresolved);
    void elapsedChanged(int seconds);
    void liveLevelChanged(double level);
    void livePartialChanged(const QString& partial);
    void countdownDurationChanged(double seconds);
    void isContinuingChanged(bool continuing);
    void unconfirmedCardIsOpenChanged(bool open);
    // After any published field changed.
    void changed();

private:
    // Puts tests' controllers into the states that captures and reviews reach.
    friend struct MacPushToTalkTestPeer;

    // Assigns a published field and announces it when it changed.
    template<typename T, typename... Argument>
    void publish(T& field, T value, void (MacPushToTalk::*signal)(Argument...));
    void setPhase(Phase phase);

    // Ends the talk cycle with a message: resets it, then shows the cleaned text in phase notice.
    void noticeStep(const QString& text);
    // Clears every state of one talk cycle but its phase, notice and generation.
    void resetTalkState();
    // The accepted start of a capture, toward `card` or wherever the hub routes it.
    void openCapture(std::optional<SessionCard> card);
    static QCoro::Task<> requestMicrophone(QPointer<MacPushToTalk> self, qint64 generation, CancelToken token);

    void installReleaseMonitor(MacTalkInput input);
    void removeReleaseMonitor();
    std::unique_ptr<MacHotKey> makeHotKey();

    // Whether the capture of `generation` still runs under the pairing it began with.
    bool isCurrentCapture(qint64 generation, const CancelToken& token) const;
    void installRecorderHandlers(MacTalkRecording& recorder);
    static QCoro::Task<> openRecorder(QPointer<MacPushToTalk> self, std::unique_ptr<MacTalkRecording> recorder,
                                      qint64 generation, bool held, CancelToken token);
    void recorderOpened(std::unique_ptr<MacTalkRecording> recorder, bool started);
    void startListeningBeat(const std::shared_ptr<MacTalkHub>& hub);
    static QCoro::Task<> reportListening(QPointer<MacPushToTalk> self, std::shared_ptr<MacTalkHub> hub,
                                         AsyncTask previousBeat, bool on, std::optional<SessionCard> answered,
                                         CancelToken token);
    static QCoro::Task<> tick(QPointer<MacPushToTalk> self, double start, qint64 generation, CancelToken token);
    static QCoro::Task<> processCapture(QPointer<MacPushToTalk> self, Capture capture, qint64 generation,
                                        CancelToken token);

    // Review and send.
    // The surroundings let a draft go out by itself.
    bool autoSendAllowed() const;
    // The draft under review may still be edited or re-addressed.
    bool draftIsEditable() const;
    // A running countdown may go on toward `delivery`; pauses it when not.
    bool checkCountdown(const Delivery& delivery);
    // Puts the draft back for review with `text` as its error.
    void returnToReview(const QString& text);
    static QCoro::Task<> checkCountdownEvery(QPointer<MacPushToTalk> self, Delivery delivery, CancelToken token);
    static QCoro::Task<> sendWhenCountedDown(QPointer<MacPushToTalk> self, Delivery delivery, qint64 generation,
                                             CancelToken token);
    static QCoro::Task<> deliverReviewed(QPointer<MacPushToTalk> self, qint64 generation, Delivery delivery,
                                         bool automatic, std::shared_ptr<MacTalkHub> hub, bool confirmed,
                                         CancelToken token);
    void applyTellResult(const MacTellResult& result, const Delivery& delivery);
    void applyTellFailure(std::exception_ptr failure, const Delivery& delivery, bool confirmed);

    // Capture processing, routing and held card answers.
    // What the hub's answer to the capture of `generation` becomes; nothing once it was cancelled,
    // but a question it settled is still reported.
    void applyCaptureOutcome(const MacCaptureOutcome& outcome, bool continued, qint64 generation,
                             const CancelToken& token, const Pairing& pairing);
    void applyCaptureFailure(std::exception_ptr failure, qint64 generation, const CancelToken& token,
                             bool receiptsAdvertised, std::shared_ptr<MacDeliveryKey> key, const Pairing& pairing);
    // Looks up what became of an upload cancelled after it left.
    void recoverCancelledCapture(Pairing pairing, std::shared_ptr<MacDeliveryKey> key);
    static QCoro::Task<> lookUpCancelledOutcome(QPointer<MacPushToTalk> self, Pairing pairing,
                                                std::shared_ptr<MacDeliveryKey> key, CancelToken token);
    // Tells an idle controller still paired with `pairing` that the hub answered a card question
    // from a cancelled recording.
    void reportCancelledCardAnswer(const Pairing& pairing);
    void applyRouting(const Suggestion& suggestion, bool continued);
    // The held answer under review may still be sent, as it stands now.
    bool heldAnswerApplies(const HeldCardAnswer& answer) const;
    static QCoro::Task<> deliverHeldAnswer(QPointer<MacPushToTalk> self, qint64 generation, HeldCardAnswer answer,
                                           SessionCard lockedRecipient, std::shared_ptr<MacTalkHub> hub,
                                           CancelToken token);
    void applyCardAnswerResult(MacCardAnswerResult result);

    UserDefaults& m_defaults;
    const Clock& m_clock;
    Sleeper& m_sleeper;
    MacTalkHooks m_hooks;
    // Set through attach.
    std::function<std::shared_ptr<MacTalkHub>()> m_client = [] { return std::shared_ptr<MacTalkHub>(); };
    std::function<void()> m_openFromShortcut = [] {};

    // Published, in declaration order.
    Phase m_phase = Phase::idle;
    QString m_notice;
    std::optional<QString> m_shortcutError;
    bool m_shortcutEnabled = true;
    MacTalkShortcutKey m_shortcutKey = MacTalkShortcutKey::rightOption;
    std::optional<Suggestion> m_suggestion;
    std::optional<SessionCard> m_lockedRecipient;
    std::optional<SessionCard> m_target;
    bool m_counting = false;
    bool m_countdownPaused = false;
    std::optional<QDateTime> m_countdownDeadline;
    bool m_shortcutEscapeHeld = false;
    bool m_panelIsKey = false;
    QString m_draft;
    std::optional<QString> m_reviewError;
    bool m_unresolvedDelivery = false;
    int m_elapsed = 0;
    double m_liveLevel = 0;
    QString m_livePartial;
    double m_countdownDuration = 2.5;
    bool m_isContinuing = false;
    bool m_unconfirmedCardIsOpen = false;

    // A starting press this soon after a voice draft was delivered or queued is ignored, seconds.
    double m_postSendGuardDuration = MacTalkPress::PostSendGuardSeconds;
    std::unique_ptr<MacHotKey> m_hotKey;
    std::unique_ptr<MacTalkRecording> m_recorder;
    std::unique_ptr<TalkHold> m_hold;
    std::optional<Pairing> m_holdPairing;
    // The pairing remembered when the capture was accepted.
    std::optional<Pairing> m_pairing;
    // The cycle's work: the permission request, the capture's processing or a send.
    std::optional<AsyncTask> m_work;
    // The recording ticker; later the countdown's send.
    std::optional<AsyncTask> m_timer;
    // The microphone opening, from beginRecording until the recorder runs or could not start.
    std::optional<AsyncTask> m_opening;
    // Number of the talk cycle; every cancel moves it on.
    qint64 m_generation = 0;
    std::unique_ptr<ApplicationInputMonitor> m_releaseMonitor;
    MacTalkPress m_pressState;
    // A finishing release came while the microphone was opening.
    bool m_pressuredHold = false;
    bool m_isButtonHeld = false;
    std::optional<QString> m_continuationPrefix;
    std::optional<ContextHint> m_captureHint;
    // When the last voice draft was delivered or queued, monotonic seconds.
    std::optional<double> m_lastVoiceSentAt;
    bool m_startedFromShortcut = false;

    // Review and send.
    // Routing judged the draft fit to send itself after the countdown; only routing sets it.
    bool m_autoEligible = false;
    // The user edited the draft since routing.
    bool m_edited = false;
    bool m_draftExposed = false;
    // Pauses a running countdown at the user's first input.
    std::unique_ptr<ApplicationInputMonitor> m_inputMonitor;
    // A running countdown's checks.
    std::optional<AsyncTask> m_countdownChecks;

    // Capture processing.
    // The receipt lookup of a cancelled upload; it outlives its capture.
    std::optional<AsyncTask> m_recovery;
};

template<typename T, typename... Argument>
void MacPushToTalk::publish(T& field, T value, void (MacPushToTalk::*signal)(Argument...))
{
    if (field == value)
        return;
    field = std::move(value);
    if constexpr (sizeof...(Argument) == 0)
        Q_EMIT(this->*signal)();
    else
        Q_EMIT(this->*signal)(field);
    Q_EMIT changed();
}
