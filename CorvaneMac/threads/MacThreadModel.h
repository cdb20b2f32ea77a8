#pragma once

#include "hub/HeldCardAnswer.h"
#include "hub/HubClient.h"
#include "hub/SessionCard.h"
#include "hub/ThreadMessage.h"
#include "hub/UserConfirmation.h"
#include "hub/Z5Detail.h"
#include "hub/Z5Questions.h"
#include "content/AttachableImage.h"
#include "content/MacStagedPhoto.h"
#include "threads/HeldAnswerKeys.h"
#include "threads/MacApprovalRequest.h"
#include "threads/MacAttentionAsk.h"
#include "threads/MacThreadLightboxItem.h"
#include "threads/ThreadProblem.h"
#include "threads/MacThreadRichCard.h"
#include "threads/ThreadDictation.h"
#include "platform/CancelToken.h"
#include "platform/SystemClock.h"
#include "platform/TimerSleeper.h"
#include "speech/MacLiveAudioRecorder.h"
#include "talk/MacTalkPress.h"
#include "talk/TalkRecorder.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class MacHubModel;
class MacLocalSTTManager;
struct MacLocalTranscript;
class MacSendEarcon;
class MacVoiceInputPrefs;
class ScreenReaderStatus;
struct ThreadSideResults;
class MacTalkRecording;
class QMimeData;

// The application's voice services behind the voice hooks; each must outlive the model. Each
// one left out leaves its hook harmless: no recorder, no chime, no screen reader, a timer of
// its own for the countdown.
struct MacThreadVoiceServices {
    // The voice-input settings the dictation recorder reads.
    const MacVoiceInputPrefs* prefs = nullptr;
    // What the dictation recorder records with.
    MacLiveAudioRecorder::Services recording;
    MacSendEarcon* sendEarcon = nullptr;
    const ScreenReaderStatus* screenReader = nullptr;
    Sleeper* sleeper = nullptr;
};

// How dictation and voice sends reach the microphone, the screen reader, the countdown's wait
// and the send chime. The model makes them from its voice services; tests install their own.
struct MacThreadVoiceHooks {
    // Whether the microphone may be used, and the question that asks for it.
    std::function<TalkRecorder::Mic()> mic = &TalkRecorder::microphonePermission;
    std::function<QCoro::Task<bool>()> requestMicrophone = &TalkRecorder::requestPermission;
    // The dictation recorder, aimed at this thread; none without voice-input settings.
    std::function<std::unique_ptr<MacTalkRecording>()> makeRecorder = [] {
        return std::unique_ptr<MacTalkRecording>();
    };
    // A screen reader runs.
    std::function<bool()> voiceOver = [] { return false; };
    // Waits out the voice draft's countdown; throws CancellationError once the token is cancelled.
    std::function<QCoro::Task<>(double seconds, CancelToken token)> waitForVoiceCooldown =
        [](double seconds, CancelToken token) {
            return TimerSleeper().sleep(Sleeper::Seconds(seconds), std::move(token));
        };
    // The wall clock of the countdown's end, and the monotonic seconds of presses and sends; the
    // model's clock unless a test installs its own.
    std::function<QDateTime()> now = [] { return SystemClock().wallTime(); };
    std::function<double()> monotonicNow = [] { return SystemClock().uptime(); };
    // After a voice message went out: the send chime, unless muted or turned off.
    std::function<void(bool muted)> playSendEarcon = [](bool) {};
    // A new dictation this soon after a voice message went out is ignored, seconds.
    double postSendGuardDuration = MacTalkPress::PostSendGuardSeconds;
};

// What sending a photo entry again needs, fixed when the send was prepared.
struct PendingPhotoPayload {
    QString caption;
    QString displayLabel;  // the entry's text: the caption, or "1 image", "2 images" ...
    QList<QByteArray> jpegs;
    QString attempt;  // one per send, kept across resends
    int seenBefore = 0;
};

// The model of one open thread: its card, the messages read from the hub with the side data read
// along (Z5 detail and questions, cards, approvals, delegates), the messages this Mac sent that the
// history does not show yet, the composer, voice dictation and thread actions. Made and cached by
// the threads model. Main thread only. Every published field announces each change (never an
// unchanged value) through its own signal and then changed(), so an unchanged poll redraws nothing.
//
// The model belongs to the pairing generation it was made in: once the hub model's generation
// moves, it reads nothing more and applies no answer still on its way.
class MacThreadModel final : public QObject {
    Q_OBJECT

public:
    // What the threads model installs: whether a capture may start now, whether the panel shows
    // this thread now, and who hears that dictation state changed.
    struct Hooks {
        std::function<bool()> captureIsAllowed = [] { return true; };
        std::function<bool()> panelIsVisible = [] { return true; };
        std::function<void()> onDictationStateChanged;
    };

    using VoiceServices = MacThreadVoiceServices;
    using VoiceHooks = MacThreadVoiceHooks;

    using Problem = ThreadProblem;
    // How the composer sends: after the running turn, into it, or by restarting the thread.
    enum class SendMode { queue, steer, restart };
    static constexpr SendMode AllSendModes[] = {SendMode::queue, SendMode::steer, SendMode::restart};
    // "queue", "steer" or "restart".
    static QString rawValue(SendMode mode);

    // How many of the latest messages a read asks for.
    static constexpr int MessageLimit = 30;

    // The hub model must outlive the thread model or be gone before it is used. Without a clock,
    // the system's.
    MacThreadModel(SessionCard card, MacHubModel* hub, const Clock* clock = nullptr, VoiceServices voice = {},
                   QObject* parent = nullptr);
    ~MacThreadModel() override;

    void install(Hooks hooks);
    // Replaces every voice hook at once.
    void install(VoiceHooks hooks);
    const VoiceHooks& voiceHooks() const { return m_voiceHooks; }
    bool captureIsAllowed() const { return m_hooks.captureIsAllowed(); }
    bool panelIsVisible() const { return m_hooks.panelIsVisible(); }
    // The speech-to-text manager that transcribes this thread's dictation on the computer; none
    // leaves it to the hub. It must outlive the model.
    MacLocalSTTManager* localSTT() const { return m_localSTT; }
    void setLocalSTT(MacLocalSTTManager* manager) { m_localSTT = manager; }

    // Published fields read by the views.
    const SessionCard& card() const { return m_card; }
    // The history, oldest first, as built from the last applied reply.
    const QList<ThreadMessage>& messages() const { return m_messages; }
    // Delegated tasks and sub-agents of the thread.
    const QList<ThreadDelegate>& delegates() const { return m_delegates; }
    // The run status the hub reports ("running" while the agent works).
    const std::optional<QString>& status() const { return m_status; }
    // A reply has been applied, or the card has nothing to read. Never goes back to false.
    bool loaded() const { return m_loaded; }
    // Why the last read failed.
    const std::optional<Problem>& problem() const { return m_problem; }
    const QList<MacThreadRichCard>& richCards() const { return m_richCards; }
    const std::optional<QString>& photoError() const { return m_photoError; }
    // The notice's Close.
    void clearPhotoError() { setPhotoError(std::nullopt); }
    bool sendingPhoto() const { return m_sendingPhoto; }
    // The thread was settled from this model.
    bool isSettled() const { return m_isSettled; }
    bool isArchived() const { return m_isArchived; }
    const std::optional<QString>& dictationNotice() const { return m_dictationNotice; }
    // The notice's Close.
    void clearDictationNotice() { setDictationNotice(std::nullopt); }
    // The microphone level while dictating, 0 to 1.
    double liveLevel() const { return m_liveLevel; }
    // The partial transcript while dictating.
    const QString& livePartial() const { return m_livePartial; }
    // Dictation adds to an existing voice draft.
    bool isContinuingDictation() const { return m_isContinuingDictation; }
    // The dictation recorder while the thread's dictation records.
    MacTalkRecording* recorder() const { return m_recorder.get(); }
    const std::optional<VoiceDraft>& voice() const { return m_voice; }
    const QList<Z5Questions::Request>& z5Questions() const { return m_z5Questions; }
    const QList<MacApprovalRequest>& pendingApprovals() const { return m_pendingApprovals; }
    const std::optional<MacAttentionAsk>& pendingAsk() const { return m_pendingAsk; }
    const std::optional<Z5Detail>& z5Detail() const { return m_z5Detail; }
    // Messages sent from this Mac that the history does not show yet.
    const QList<PendingMessage>& pending() const { return m_pending; }
    // Photos staged for the next send.
    const QList<MacStagedPhoto>& stagedPhotos() const { return m_stagedPhotos; }
    // An action runs.
    bool actionBusy() const { return m_actionBusy; }
    bool isPinned() const { return m_isPinned; }

    // Published fields the views also write.
    const std::optional<MacThreadLightboxItem>& lightbox() const { return m_lightbox; }
    void setLightbox(std::optional<MacThreadLightboxItem> lightbox);
    bool showingRename() const { return m_showingRename; }
    void setShowingRename(bool showing);
    const QString& renameDraft() const { return m_renameDraft; }
    void setRenameDraft(const QString& draft);
    bool isEditingAuxiliaryTextField() const { return m_isEditingAuxiliaryTextField; }
    void setIsEditingAuxiliaryTextField(bool editing);
    const std::optional<QString>& actionNotice() const { return m_actionNotice; }
    void setActionNotice(std::optional<QString> notice);
    // The composer's text.
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    SendMode sendMode() const { return m_sendMode; }
    void setSendMode(SendMode mode);

    // The hub pairing generation the model was made in; its actions go nowhere after a change.
    qint64 bornGeneration() const { return m_bornGeneration; }
    // The hub model, while it is there.
    MacHubModel* hub() const;

    // A read of the thread runs; further reads are turned away meanwhile.
    bool reading() const { return m_reading; }
    // When the last read ended, in seconds of the monotonic clock (uptime), so that a wall clock
    // set back never stalls the polling; minus infinity before the first.
    double lastRead() const { return m_lastRead; }
    // Makes the next poll read at once.
    void makeReadDue();
    // Seconds between two reads of the shown thread: 4 while the agent works or a message is
    // being sent, else 15.
    double refreshInterval() const;
    // At least refreshInterval has passed since the last read ended, on the monotonic clock.
    bool readIsDue() const;

    // The thread can be written to: its card has a route and its session has not ended.
    bool canReply() const;
    // Sending and photos: see the block "Sending from the thread" below.
    // Dictation and the voice draft. None of these throws; each does nothing where the state
    // does not allow it, and every late result is dropped once a cancel or a new pairing came.
    ThreadDictationState dictationState() const { return m_dictation.state; }
    // The dictation button went down or up; a tap is a press followed at once by a release.
    void dictationPressBegan();
    void dictationPressEnded();
    // The dictation button's press bookkeeping, on the voice hooks' monotonic clock.
    const MacTalkPress& dictationPress() const { return m_dictation.press; }
    // "Add more": records more speech to join to the draft under review.
    void continueVoiceDraft();
    // Sends the draft as a voice message; `automatic` for the countdown's own send.
    void sendVoice(bool automatic);
    // Moves the draft's text into the composer.
    void editVoiceDraft();
    // Drops the draft under review; the placeholder of a transcription drops the dictation too.
    void discardVoice();
    // Stops dictation and drops the voice draft.
    void cancelVoice();
    // Stops the voice draft's automatic-send countdown and keeps the draft for the user.
    void pauseVoiceCountdown();
    // The agent works on the thread: its status is "running", or it has none and a delivered
    // message waits for the agent's reply.
    bool isRunning() const;
    // The running thread's Z5 detail offers the action.
    bool canInterrupt() const;
    bool canSteer() const;
    bool canRestart() const;
    // Queue, then steer and restart where offered.
    QList<SendMode> availableSendModes() const;

    // Reads the thread and applies the reply and its side data; never throws. Returns at once,
    // reading nothing, while a read runs, for a card that is not readable, without a hub client
    // or once the pairing generation moved. A failure sets problem (a cancelled read leaves it).
    QCoro::Task<> load(CancelToken token = {});
    // Clears a gone thread's problem and reads again.
    QCoro::Task<> retry(CancelToken token = {});
    // Drops the delivered pending entries the history shows by now, and stops waiting for the
    // agent's reply once it answered.
    void reconcilePending();
    // User messages whose normalised text is that of `text`.
    int seenBeforeCount(const QString& text) const;
    // The number of the agent's messages and the id of the last one.
    QString currentAssistantMark() const;

    // Thread actions. Each runs in the caller's task and throws what failed, unchanged; the caller
    // shows it. The inbox actions, the workspace actions (performAction, restart), the question
    // answers and sendHeldAnswer first throw HubError unauthorized, sending nothing, once the hub
    // model is gone, has no client or moved to another pairing since this model was made; after
    // the request they change this model only while the pairing is still the same. A confirmation
    // makes the request go as confirmed; only the panel's confirmation sheet gives one, and no
    // action is confirmed without it.
    //
    // The inbox actions raise actionBusy while they run and clear actionNotice.
    QCoro::Task<> setPinned(bool pinned, std::optional<UserConfirmation> confirmation, CancelToken token = {});
    QCoro::Task<> settle(std::optional<UserConfirmation> confirmation, CancelToken token = {});
    QCoro::Task<> snooze(QDateTime until, std::optional<UserConfirmation> confirmation, CancelToken token = {});
    // A workspace action: "interrupt", "restart", "archive", "unarchive" and "rename" change this
    // model on success; any other name is sent as given. Raises actionBusy while it runs.
    QCoro::Task<> performAction(QString action, std::optional<QString> text,
                                std::optional<UserConfirmation> confirmation, CancelToken token = {});
    // Restarts the turn with the text, or without a usable one with restartPrompt; without either
    // it throws HubError badResponse and sends nothing. A draft that became the prompt is consumed.
    QCoro::Task<> restart(std::optional<QString> text, std::optional<UserConfirmation> confirmation,
                          CancelToken token = {});
    // What a restart without a text sends: the composer's draft, else the last user message, each
    // cleaned line by line and trimmed; none when that is blank.
    std::optional<QString> restartPrompt() const;
    // "auto", "on" or "off" exactly; anything else, or no usable pairing, throws HubError
    // badResponse unsent. On success the thread is read again at once.
    QCoro::Task<> setListen(QString mode, CancelToken token = {});
    // Approves or denies a tool approval; the answered request leaves pendingApprovals.
    QCoro::Task<> answerApproval(MacApprovalRequest request, bool approve, CancelToken token = {});
    // Answers a pending workspace question; its request leaves z5Questions.
    QCoro::Task<> answerZ5Question(QString requestId, QMap<QString, QStringList> answers,
                                   std::optional<QString> revision, std::optional<UserConfirmation> confirmation,
                                   CancelToken token = {});
    // The answer to the ask's option, held under the current pairing for the user to confirm, when
    // the card still waits for it and belongs to this thread; none on any failure. Sends nothing.
    QCoro::Task<std::optional<HeldCardAnswer>> holdAskAnswer(MacAttentionAsk ask, qsizetype optionIndex,
                                                             CancelToken token = {});
    // Delivers a held answer under its own delivery key, the same each time that answer is sent;
    // an answer held under another pairing throws HubError unauthorized unsent. True when the hub
    // proved the answer arrived.
    QCoro::Task<bool> sendHeldAnswer(HeldCardAnswer answer, CancelToken token = {});

    // Sending from the thread. Every send is a pending entry, its id taken from a counter that
    // starts at 1, moved through its states as the hub answers; answers that come back after the
    // pairing changed leave it alone.

    // canReply, no photo upload runs, and the draft is not blank or photos are staged.
    bool canSend() const;
    // Sends the composer: the staged photos with the draft as caption, else the draft as a steer
    // or restart when that mode is chosen and offered, else as an ordinary queued message.
    void send();
    // Sends a text with the tell call as a new pending entry: via "text" (line breaks kept) or
    // "voice" (made one line). Does nothing for a blank text or while the thread cannot reply.
    void sendText(const QString& text, const QString& via, bool confirmed);
    // Sends a text as the running thread's "steer" or "restart" action, as a new pending entry.
    void sendZ5Action(const QString& text, bool confirmed, const QString& action);
    // Sends a failed entry that allows a retry again, as a new entry.
    void retryPending(qint64 id);
    // Sends an entry the hub wanted confirmed again, confirmed, as a new entry.
    void confirmPending(qint64 id);
    // When a voice message was last delivered or queued, on the monotonic clock; none before.
    const std::optional<double>& lastVoiceSentAt() const { return m_lastVoiceSentAt; }

    // Photos staged in the composer, at most MaximumStagedPhotos, sent with the next send.
    static constexpr qsizetype MaximumStagedPhotos = 4;
    // Stages the pasted images (files first, else a bare image when no text competes) and answers
    // whether the paste was handled, so that the text paste must not happen. The images are read
    // off the main thread and staged once read.
    bool pasteImages(const QMimeData* data);
    // Stages images within the limit; a name missing or empty becomes "Photo <n>.jpg".
    void stagePhotos(const QList<QImage>& images, const QStringList& names);
    // Stages the images of the local image files (attached or dropped), read off the main thread.
    QCoro::Task<> attachImageFiles(QList<QUrl> urls);
    void removeStagedPhoto(const QUuid& id);
    // Encodes the staged photos off the main thread within the relay's budget and uploads them
    // with the caption; clearDraft empties a draft left unchanged meanwhile. Refused while an
    // earlier send's photos are still encoding or uploading, so they never go out twice.
    QCoro::Task<> sendPhotos(QString caption, bool confirmed, bool clearDraft);
    // Uploads the payload as a new pending photo entry; true when the hub accepted it.
    QCoro::Task<bool> deliverPhotos(PendingPhotoPayload payload, bool confirmed);

Q_SIGNALS:
    void cardChanged();
    void recorderChanged();
    void voiceChanged();
    void z5QuestionsChanged();
    void pendingApprovalsChanged();
    void pendingAskChanged();
    void z5DetailChanged();
    void pendingChanged();
    void stagedPhotosChanged();
    void messagesChanged();
    void delegatesChanged();
    void statusChanged();
    void loadedChanged();
    void problemChanged();
    void richCardsChanged();
    void photoErrorChanged();
    void sendingPhotoChanged();
    void sendModeChanged();
    void isSettledChanged();
    void isArchivedChanged();
    void dictationNoticeChanged();
    void liveLevelChanged();
    void livePartialChanged();
    void isContinuingDictationChanged();
    void dictationStateChanged();
    void actionBusyChanged(bool busy);
    void isPinnedChanged(bool pinned);
    void lightboxChanged();
    void showingRenameChanged(bool showing);
    void renameDraftChanged(const QString& draft);
    void isEditingAuxiliaryTextFieldChanged(bool editing);
    void actionNoticeChanged();
    void draftChanged(const QString& draft);
    // After any published field changed.
    void changed();

private:
    friend struct MacThreadModelTestPeer;

    void setRecorder(std::unique_ptr<MacTalkRecording> recorder);
    void setVoice(std::optional<VoiceDraft> voice);
    void setCard(SessionCard card);
    void setMessages(QList<ThreadMessage> messages);
    void setDelegates(QList<ThreadDelegate> delegates);
    void setStatus(std::optional<QString> status);
    void setLoaded(bool loaded);
    void setProblem(std::optional<Problem> problem);
    void setRichCards(QList<MacThreadRichCard> cards);
    void setIsArchived(bool archived);
    void setIsPinned(bool pinned);
    void setZ5Detail(std::optional<Z5Detail> detail);
    void setZ5Questions(QList<Z5Questions::Request> questions);
    void setPendingAsk(std::optional<MacAttentionAsk> ask);
    void setPendingApprovals(QList<MacApprovalRequest> approvals);
    void setPending(QList<PendingMessage> pending);

    // Whether an answer read in `generation` for the thread `key` may still be applied.
    bool stillReads(qint64 generation, const QString& key) const;
    void endRead();
    void applyReply(const ThreadReply& reply);
    QCoro::Task<> loadSideData(HubClient client, SessionCard card, QList<ThreadDelegate> delegates,
                               CancelToken token);
    void applySideData(const ThreadSideResults& results, const SessionCard& card,
                       const QList<ThreadDelegate>& delegates, qint64 generation);
    // The action is offered by the running thread's Z5 detail.
    bool offersAction(const QString& action) const;
    // The client to act with; throws HubError unauthorized unless the hub model can still act for
    // this thread.
    HubClient checkCanAct() const;
    // Whether an action's answer may still change the model: the pairing it was sent in holds.
    bool samePairing() const;
    void setActionBusy(bool busy);
    // Raises actionBusy and clears actionNotice for as long as it lives. The flag shows progress
    // and locks nothing: whichever action ends first lowers it.
    class BusyAction {
    public:
        explicit BusyAction(MacThreadModel& model);
        ~BusyAction();
        BusyAction(const BusyAction&) = delete;
        BusyAction& operator=(const BusyAction&) = delete;

    private:
        QPointer<MacThreadModel> m_model;
    };
    // A hub request made with the acting client and the caller's token.
    using ActionRequest = std::function<QCoro::Task<>(HubClient, CancelToken)>;
    // Runs an action's request through the hub model's pairing guard; true when the model is
    // still there and its answer may still change it.
    QCoro::Task<bool> sendActionRequest(HubClient client, ActionRequest request, CancelToken token);
    void applyActionEffect(const QString& action, const std::optional<QString>& text);
    void announceDictationState() const;
    void setDictationNotice(std::optional<QString> notice);
    void setLiveLevel(double level);
    void setLivePartial(const QString& partial);
    void setIsContinuingDictation(bool continuing);
    void enterDictationState(ThreadDictationState state);
    // The hub model still holds the pairing this model was made in.
    bool stillPaired() const;
    // Dictation steps (MacThreadModelDictation.cpp).
    void startDictation();
    void requestMicrophoneAccess();
    static QCoro::Task<> askForMicrophone(QPointer<MacThreadModel> self, qint64 pairingGeneration, CancelToken token);
    void beginRecording();
    static QCoro::Task<> openRecorder(QPointer<MacThreadModel> self, std::unique_ptr<MacTalkRecording> recorder,
                                      qint64 generation, bool held, CancelToken token);
    void recorderOpened(std::unique_ptr<MacTalkRecording> recorder, bool started);
    bool microphoneOpening() const;
    void installDictationHandlers(MacTalkRecording& recorder);
    std::unique_ptr<TalkHold> makeListeningBeat();
    static QCoro::Task<> limitRecording(QPointer<MacThreadModel> self, CancelToken token);
    void finishDictation();
    // Ends a continuation: its kept text as a draft for review; none without a continuation.
    std::optional<VoiceDraft> takeContinuation();
    // A continuation that failed: its kept text comes back as the draft; true when there was one.
    bool restoreContinuation();
    // Voice draft steps (MacThreadModelVoiceDraft.cpp).
    void transcribeDictation(QByteArray audio, QList<float> samples, QString words,
                             std::unique_ptr<MacTalkRecording> finished);
    struct Transcription;
    static QCoro::Task<> runTranscription(QPointer<MacThreadModel> self, std::shared_ptr<Transcription> job,
                                          CancelToken token);
    void failTranscription(const std::exception_ptr& failure);
    void applyDictationResult(const MacThreadDictationResult& result);
    MacThreadDictationResult localResult(const MacLocalTranscript& local, const SessionCard& card,
                                         const std::optional<QString>& language) const;
    bool automaticSendApplies(const MacThreadDictationResult& result, bool tripwire, bool risky) const;
    double dictationCooldown(const MacThreadDictationResult& result) const;
    void setVoiceOutcome(std::optional<VoiceDraft> draft, std::optional<QString> notice);
    void startVoiceCountdown(QString text, QDateTime ends, double cooldown);
    static QCoro::Task<> runCountdown(QPointer<MacThreadModel> self, QString text, QDateTime ends, double cooldown,
                                      qint64 generation, CancelToken token);
    bool countdownMaySend(const QString& text, const QDateTime& ends) const;
    void cancelCountdown();
    // The voice hooks that call the voice services.
    VoiceHooks makeVoiceHooks(const VoiceServices& services);

    // Sending from the thread.
    qint64 addPending(const QString& text, const QString& via, int seenBefore);
    // Moves the first entry with the id to the state, when the pairing is still `generation`'s.
    void settlePending(qint64 id, PendingMessage::State state, qint64 generation);
    void removePending(qint64 id);
    // The hub can take a send for this model now.
    bool canDeliver() const;
    void noteDelivered();
    QCoro::Task<> deliverText(qint64 id, QString text, QString via, bool confirmed, std::optional<HubClient> client);
    QCoro::Task<> deliverZ5Action(qint64 id, QString text, QString action, bool confirmed,
                                  std::optional<HubClient> client);
    void restoreVoiceDraft(qint64 id, const QString& text);
    void resend(const PendingMessage& entry, bool confirmed);
    void setPhotoError(std::optional<QString> error);
    void setSendingPhoto(bool sending);
    void setStagedPhotos(QList<MacStagedPhoto> photos);
    // Stages the images read for the user, or says that none could be read.
    void stageLoadedImages(const QList<AttachedImage>& images);

    QPointer<MacHubModel> m_hub;
    const Clock& m_clock;
    qint64 m_bornGeneration = 0;
    Hooks m_hooks;
    VoiceHooks m_voiceHooks;
    MacLocalSTTManager* m_localSTT = nullptr;
    const MacVoiceInputPrefs* m_voicePrefs = nullptr;
    // Sleeps of the listening beat and the recording's time limit.
    Sleeper& m_voiceSleeper;
    ThreadDictationWork m_dictation;
    SessionCard m_card;
    QList<ThreadMessage> m_messages;
    QList<ThreadDelegate> m_delegates;
    std::optional<QString> m_status;
    bool m_loaded = false;
    std::optional<Problem> m_problem;
    QList<MacThreadRichCard> m_richCards;
    std::optional<QString> m_photoError;
    bool m_sendingPhoto = false;
    bool m_encodingPhotos = false;  // a send's photos are being encoded; another send waits for it
    SendMode m_sendMode = SendMode::queue;
    bool m_isSettled = false;
    bool m_isArchived = false;
    std::optional<QString> m_dictationNotice;
    double m_liveLevel = 0;
    QString m_livePartial;
    bool m_isContinuingDictation = false;
    bool m_reading = false;
    double m_lastRead;
    QString m_assistantMark;  // the agent's mark when a delivery was confirmed
    bool m_awaitingReply = false;  // a delivered message waits for the agent's reply
    std::unique_ptr<MacTalkRecording> m_recorder;
    std::optional<VoiceDraft> m_voice;
    QList<Z5Questions::Request> m_z5Questions;
    QList<MacApprovalRequest> m_pendingApprovals;
    std::optional<MacAttentionAsk> m_pendingAsk;
    HeldAnswerKeys m_heldAnswerKeys;
    std::optional<Z5Detail> m_z5Detail;
    QList<PendingMessage> m_pending;
    QList<MacStagedPhoto> m_stagedPhotos;
    bool m_actionBusy = false;
    bool m_isPinned = false;
    std::optional<MacThreadLightboxItem> m_lightbox;
    bool m_showingRename = false;
    QString m_renameDraft;
    bool m_isEditingAuxiliaryTextField = false;
    std::optional<QString> m_actionNotice;
    QString m_draft;
    qint64 m_seq = 0;  // the last pending entry id handed out
    std::optional<double> m_lastVoiceSentAt;
    QMap<qint64, PendingPhotoPayload> m_pendingPhotoPayloads;
};
