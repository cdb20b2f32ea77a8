#pragma once

#include "hub/Catalog.h"
#include "hub/HubClient.h"
#include "hub/HubState.h"
#include "hub/MacSTTHints.h"
#include "hub/MacSpeakingLease.h"
#include "hub/MacVoiceCatalog.h"
#include "hub/MachineInfo.h"
#include "hub/Pairing.h"
#include "hub/SessionCard.h"
#include "live/ConnStatus.h"
#include "live/HubFailureKind.h"
#include "live/MacHubPairingStore.h"
#include "live/MacLocalPlayback.h"
#include "live/MacPendingRequests.h"
#include "live/MacServiceStatus.h"
#include "live/MacSnapshotOrder.h"
#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"
#include "platform/Keychain.h"
#include "platform/SettingsKey.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class Clock;
class EventCursor;
class EventStream;
class HubSession;
class Sleeper;
class UserDefaults;
class UserServiceProbe;

// A hub request run through MacHubModel::withPairedClient: given the caller's client and token.
template<typename T>
using PairedOperation = std::function<QCoro::Task<T>(HubClient, CancelToken)>;

// The application's picture of its hub: the pairing, the live connection (event stream and
// poll), the last accepted state and what follows from it. Lives on the main thread; every
// published field has a getter and a change signal emitted on each assignment (assignments the
// model skips when nothing changed are noted at the getter). Every task, callback and guarded
// result of a connection carries the connectionID it started with and is dropped once a
// disconnect has moved it on; snapshots are applied only in the order they were asked for.
class MacHubModel final : public QObject {
    Q_OBJECT

public:
    // What the model works with; everything given by reference must outlive the model.
    struct Services {
        MacHubPairingStore store;
        QStringList bootstrapFiles;
        std::shared_ptr<HubSession> requestSession;  // none: the shared sessions
        UserDefaults* defaults = nullptr;
        const Clock* clock = nullptr;
        Sleeper* sleeper = nullptr;
        std::shared_ptr<UserServiceProbe> serviceProbe;
        // The shared voice-input preferences' countdown for a hub suggestion. None: the hub's
        // finite suggestion within 1.5 to 3 s, else 2.5 s, as for a user who never chose one.
        std::function<double(std::optional<double>)> effectiveCooldown;
        // A stored pairing to a hub other than this machine waits for the user at launch.
        bool confirmStoredPairingOnLaunch = false;
    };

    // The chosen voice's name with the hub it belongs to, and the chosen speaker.
    static constexpr SettingsKey VoiceNameKey{u"mac.voiceName.v2", u"MacHubModel", u"none"};
    static constexpr SettingsKey SpeakerKey{u"mac.speaker", u"MacHubModel", u"none"};
    // Once held the voice's name without its hub; only ever removed.
    static constexpr SettingsKey RetiredVoiceNameKey{u"mac.voiceName", u"MacHubModel", u"none"};

    // Hub poll cadence: live stream and hidden panel, otherwise.
    static constexpr double QuietPollSeconds = 45;
    static constexpr double BusyPollSeconds = 10;
    // Local service poll cadence: panel visible, otherwise.
    static constexpr double VisibleServicePollSeconds = 10;
    static constexpr double HiddenServicePollSeconds = 60;
    // The own machine's catalog and the speech hints are asked for at most this often.
    static constexpr double ThrottleSeconds = 300;

    // The three output controls; each may carry one notice.
    enum class OutputControl { speaker, mute, skip };

    // What a skip is aimed at: a local attempt, or the hub's lease and speaking line. Taken when
    // the page is drawn and compared whole when the skip runs, so a skip never reaches a playback
    // the user did not see.
    struct SkipTarget {
        qint64 connection = 0;
        QString speaker;
        std::optional<QString> selection;
        std::optional<MacSpeakingLease> lease;
        std::optional<QString> line;
        std::optional<MacLocalPlayback::Attempt> attempt;

        bool operator==(const SkipTarget&) const = default;
    };
    // When the user pressed Skip: wall time (seconds since 1970) and continuous clock.
    struct SkipPress {
        double wallSeconds = 0;
        double continuous = 0;
    };
    // The local agent's last finished line: the hub speaker it played on and the agent's folder.
    struct LocalCompletion {
        QString device;
        std::optional<QString> root;
        QString line;
    };
    // Who speaks on the hub's speaker now; either name may be unknown.
    struct SpeakingDevice {
        std::optional<QString> agent;
        std::optional<QString> threadTitle;

        bool operator==(const SpeakingDevice&) const = default;
    };
    struct VoiceNames {
        QString name;          // the hub's default voice
        QString speakingName;  // the voice speaking now, else the default voice
    };

    // A skip older than this when it runs is dropped: the playback it meant has likely moved on.
    static constexpr double SkipPressLifetime = 2;
    // Output controls stay busy this long after a skip request went out.
    static constexpr double SkipSettleSeconds = 1;
    // A lease counts as over at most this long after the snapshot that announced it.
    static constexpr double LeaseTimeoutSeconds = 120;

    explicit MacHubModel(Services services, QObject* parent = nullptr);
    ~MacHubModel() override;

    // Published fields.
    const std::optional<Pairing>& pairing() const { return m_pairing.pairing; }
    const std::optional<Pairing>& pairingToConfirm() const { return m_pairing.toConfirm; }
    bool hasUnloadedPairing() const { return m_pairing.hasUnloaded; }
    // The keychain could not be read at start, so whether a pairing is stored is unknown; no
    // bootstrap file was imported then. Set once, never cleared during the run.
    bool keychainUnavailable() const { return m_pairing.keychainUnavailable; }
    const std::optional<Pairing>& rejectedPairing() const { return m_pairing.rejected; }
    qint64 pairingGeneration() const { return m_link.pairingGeneration; }
    bool reachable() const { return m_link.reachable; }
    // Set only when it changes.
    const std::optional<QString>& error() const { return m_link.error; }
    // Set only when it changes.
    const std::optional<HubState>& state() const { return m_snapshot.state; }
    // The display name of each of the state's devices, in their order (see Device::displayNames);
    // made once for each list of devices the state brings.
    const QStringList& deviceDisplayNames() const { return m_snapshot.deviceNames; }
    // Set only when it changes.
    const QList<SessionCard>& sessions() const { return m_snapshot.sessions; }
    qint64 approvalRevision() const { return m_events.approvalRevision; }
    qint64 voiceRevision() const { return m_voice.revision; }
    const std::optional<MacSTTHints>& sttHints() const { return m_voice.sttHints; }
    // The service poll sets it only when it changes; a published load (publishLocalServiceStatus)
    // sets it every time.
    const MacServiceStatus& localServiceStatus() const { return m_services.status; }
    // The clock the model was given; its wall time is the current date.
    const Clock& clock() const { return *m_deps.clock; }
    // Newest first, at most 21, one line per key. Set by snapshots only when it changes.
    const QList<Line>& recent() const { return m_speech.recent; }
    // Set on every accepted line; cleared only when present.
    const std::optional<Line>& speaking() const { return m_speech.speaking; }
    const std::optional<MacSpeakingLease>& expiredLease() const { return m_speech.expiredLease; }
    const std::optional<QString>& selectedMacSpeaker() const { return m_speech.selectedMacSpeaker; }
    // Set only when it changes.
    const std::optional<MacLocalPlayback>& localPlayback() const { return m_speech.localPlayback; }
    qint64 outputIssueVersion() const { return m_output.issueVersion; }
    const std::optional<QString>& requestedSpeakerID() const { return m_output.requestedSpeakerID; }
    bool changingSpeaker() const { return m_output.changingSpeaker; }
    bool skipping() const { return m_output.skipping; }
    const QMap<OutputControl, QString>& outputNotices() const { return m_output.notices; }
    bool listeningReleaseUnconfirmed() const { return m_output.listeningReleaseUnconfirmed; }
    const std::optional<MacVoiceCatalog>& voiceCatalog() const { return m_voice.catalog; }
    const std::optional<MachineInfo>& ownMachine() const { return m_voice.ownMachine; }
    const std::optional<QString>& cachedVoiceName() const { return m_voice.cachedName; }
    // Set only when a list changes.
    const MacPendingRequests& pending() const { return m_events.pending; }
    bool voiceprintEnrolled() const { return m_voiceprint.enrolled; }
    bool voiceprintNeedsReadback() const { return m_voiceprint.needsReadback; }
    bool deletingVoiceprint() const { return m_voiceprint.deleting; }
    const std::optional<QString>& voiceprintNotice() const { return m_voiceprint.notice; }

    // Plain fields observers may read.
    bool didBootstrapPairing() const { return m_pairing.didBootstrap; }
    qint64 connectionID() const { return m_link.connectionID; }
    bool streamLive() const { return m_link.streamLive; }
    const std::optional<bool>& voicePolicy() const { return m_voice.policy; }
    const MacSnapshotOrder& stateOrder() const { return m_snapshot.stateOrder; }
    const MacSnapshotOrder& voiceOrder() const { return m_voice.order; }
    const MacSnapshotOrder& machineOrder() const { return m_voice.machineOrder; }
    const MacSnapshotOrder& voiceprintOrder() const { return m_voiceprint.order; }
    // The speaking line mixed origins or threads, so no single session can be named.
    bool speakingAmbiguous() const { return m_speech.ambiguous; }
    const std::optional<QString>& attributedSpeakingVoice() const { return m_speech.attributedVoice; }
    const std::optional<LocalCompletion>& lastLocalCompletion() const { return m_speech.lastLocalCompletion; }
    const std::optional<qint64>& loadedVoiceRevision() const { return m_voice.loadedRevision; }
    bool voiceCatalogUnsupported() const { return m_voice.catalogUnsupported; }
    bool sttHintsUnsupported() const { return m_voice.sttHintsUnsupported; }
    bool voiceprintUnsupported() const { return m_voiceprint.unsupported; }
    const QSet<QString>& missingCounts() const { return m_events.missingCounts; }

    // The client of the pairing in use; none when unpaired or when the hub refused its token.
    // Made afresh on every call.
    std::optional<HubClient> client() const;
    // The address of the pairing awaiting confirmation, else of the pairing in use.
    std::optional<QString> displayedHubURL() const;
    // Asks the user's service manager about the local agents now, as the service poll does. The
    // answer does not need the model: it may outlive it.
    QCoro::Task<MacServiceStatus> loadLocalServiceStatus() const;
    // Publishes a status a caller loaded, announcing it even when it is the one held.
    void publishLocalServiceStatus(const MacServiceStatus& status);

    // Loads the stored pairing (or imports a desktop bootstrap file once), connects and starts the
    // local service poll. Runs once; never fails.
    QCoro::Task<> start();
    // Tests the pairing against the hub, stores it and adopts it. Throws PairingError for an
    // address that is not allowed, the test request's error, the store's error, or
    // CancellationError when a later pair or forget began meanwhile (before or while storing) or
    // the token was cancelled before storing. Writes to the store land in the order asked for.
    QCoro::Task<> pair(Pairing pairing, CancelToken token = {});
    // Adopts the stored pairing that awaits confirmation; anything else is ignored.
    void confirmPairing(const Pairing& pairing);
    // Erases the pairing in use (or the one awaiting confirmation; none: a stored pairing that did
    // not load, while neither exists). Throws CancellationError for
    // another pairing or when a later pair adopted its pairing meanwhile, or the store's error
    // (the pairing stays then).
    QCoro::Task<> forgetPairing(std::optional<Pairing> pairing);
    // The hub refused this pairing's token (a 401, or the stream's 401 or 403). One refusal may be
    // a hub restarting or a single endpoint's fault, so the state is read afresh with the same
    // token: only when that read is refused too (401) does the pairing count as rejected: no
    // client is made for it any more, the connection ends and the stored copy is erased.
    // Otherwise the refusal was a failed call, and a stream it ended connects again after its
    // longest back-off. Ignored for any pairing but the one in use; refusals while a check runs
    // wait for its verdict.
    void rejectPairing(const Pairing& pairing);
    void setPanelVisible(bool visible);

    // Runs a hub request with `client` bound to the pairing and connection now in force. Throws
    // CancellationError without sending when `token` is cancelled or the model no longer holds
    // the client's pairing, and instead of a result that arrives after a disconnect or (unless
    // keepResultIfCancelled) after `token` was cancelled. A refused token on the same connection
    // rejects the pairing; every failure reaches the caller unchanged. Main thread only.
    template<typename T>
    QCoro::Task<T> withPairedClient(HubClient client, bool keepResultIfCancelled, CancelToken token,
                                    PairedOperation<T> operation);

    // One ticketed state request. With `report`, a failure that is the newest result of the
    // current connection marks the hub unreachable. Gives the model's state afterwards.
    QCoro::Task<HubState> refreshState(HubClient client, bool report, CancelToken token = {});
    qint64 takeStateTicket() { return m_snapshot.stateOrder.take(); }
    // Applies the state unless a newer ticket was accepted already.
    void acceptState(const HubState& state, qint64 ticket);
    // The full refresh: state, voice policy, speech hints and sessions. At most one runs; a
    // forced one meanwhile only asks for the state again.
    QCoro::Task<> refresh(bool force, CancelToken token = {});
    // Fetches the sessions list; failures are ignored.
    QCoro::Task<> refreshSessions(CancelToken token = {});
    // Runs refreshSessions in the background unless one runs already.
    void requestQuickSessionsRefresh();

    // The event stream's callbacks, holding the model weakly together with the identity of the
    // connection that made the stream. Events and statuses of another connection are dropped.
    static void handleEvent(QPointer<MacHubModel> model, const QString& type, const QByteArray& data,
                            qint64 connection);
    static void handleStatus(QPointer<MacHubModel> model, const ConnStatus& status, qint64 connection,
                             HubClient client);

    // Speaking line and recent lines.
    // A decoded line event: into the recent list, and the speaking line when it is for the hub's
    // speaker while unmuted.
    void applyLine(const Line& line);
    // Ends the speaking line and its hold timer.
    void clearSpeech();
    // Merges a snapshot's recent list into `recent`, newest first.
    void mergeRecent(const QList<Line>& lines);
    // Who speaks on the hub's speaker now; none while this Mac's own player is the output, the
    // hub is unreachable or nothing speaks under a live lease.
    std::optional<SpeakingDevice> speakingDevice() const;
    // A reading of the local speaker agent (none: no agent or a stale heartbeat).
    void updateLocalPlayback(const std::optional<MacLocalPlayback>& reading);
    // The recent line this Mac's local agent finished last.
    std::optional<Line> localCompletedLine() const;
    // The hub device that is this computer: the user's choice, else the hub's speaker, when the
    // hub knows it as a Mac (or this Linux machine) that is not a phone app.
    std::optional<QString> macSpeakerID() const;
    // The reading, when it describes the hub's current output on this computer.
    std::optional<MacLocalPlayback> activeLocalPlayback(const std::optional<MacLocalPlayback>& reading) const;
    bool isMacSpeaker(const HubState& state) const;
    // A device that can be this computer: not a phone app, and on a platform the hub reports for a
    // desktop like this one ("macos", "darwin", "mac", "osx" or "linux", in any case).
    static bool isComputerDevice(const Device& device);
    // The user chose which hub device is this computer; kept under "mac.speaker".
    void setSelectedMacSpeaker(std::optional<QString> deviceID);
    void persistSelectedMacSpeaker();
    // The hub's sessions followed by `extra`, the first card of each origin and thread kept.
    QList<SessionCard> mergedSessions(const QList<SessionCard>& extra = {}) const;
    // The card of an origin and thread among `cards`; see SessionLookup::card.
    std::optional<SessionCard> sessionCard(const std::optional<QString>& origin, const std::optional<QString>& thread,
                                           const QList<SessionCard>& cards) const;

    // Speaker, mute and skip.
    QCoro::Task<> switchSpeaker(QString deviceID);
    QCoro::Task<> setMuted(bool muted);
    // Runs a speaker or mute command: done only when the hub's answer shows the change; else the
    // state is read back and the control gets a notice.
    QCoro::Task<> sendOutputCommand(OutputControl control, std::optional<QString> requestedSpeaker,
                                    QString failureText, PairedOperation<HubState> command);
    std::optional<SkipTarget> skipTarget() const;
    // The action a Skip button runs; none when nothing can be skipped now.
    std::optional<std::function<void()>> skipAction();
    void startSkip(const SkipTarget& target);
    QCoro::Task<> skip(SkipTarget target, SkipPress press, CancelToken token = {});
    // The problem of this computer as the output, asked afresh each time.
    std::optional<QString> macOutputIssue() const;
    void clearOutputNotices();
    // The settings page shows the voiceprint notice; leaving it drops the notice.
    void clearVoiceprintNotice();
    // The hub did not confirm that listening ended, for the client of `pairing`.
    void noteListeningReleaseUnconfirmed(const Pairing& pairing);
    static QString confirmFailureText(bool stateReadBack);

    // Voices, voice name, own machine and speech hints.
    // Loads the voice catalog, or joins the load in flight unless `force`. Throws HubError http
    // 404 without a client or on a hub without a catalog.
    QCoro::Task<MacVoiceCatalog> loadVoiceCatalog(bool force);
    qint64 takeVoiceTicket() { return m_voice.order.take(); }
    qint64 takeMachineTicket() { return m_voice.machineOrder.take(); }
    // A catalog another model got for `pairing` under `ticket` (taken from voiceOrder).
    void acceptVoiceCatalog(const MacVoiceCatalog& catalog, const Pairing& pairing, qint64 ticket);
    // The hub's voices changed: drops loads in flight and loads afresh.
    void invalidateVoiceCatalog();
    void storeVoiceCatalog(const MacVoiceCatalog& catalog, const Pairing& pairing);
    VoiceNames voiceDisplayName() const;
    // The name of the voice the catalog gives an agent (its default voice for no agent, an agent
    // without a voice of its own or one set to "default"); none without a catalog or a name.
    std::optional<QString> agentVoiceName(const std::optional<QString>& agent) const;
    // A voice id as a name: the catalog's name for it, else the id itself as a label.
    QString voiceLabel(const QString& voiceID) const;
    // Reloads ownMachine from the machine list; CancellationError when the hub's `you` is no
    // longer `origin`.
    QCoro::Task<std::optional<MachineInfo>> refreshOwnMachine(HubClient client, QString origin);
    void acceptMachines(const SummarySetting& summary, const QString& origin, const Pairing& pairing, qint64 ticket);
    static QCoro::Task<Catalog> fetchCatalog(HubClient client, QString origin, CancelToken token = {});
    void acceptLanguage(const std::optional<QString>& language, const Pairing& pairing, qint64 ticket);
    QCoro::Task<> refreshSTTHints(CancelToken token = {});
    double voiceCooldownSeconds() const;
    // The hub's suggested auto-send countdown: the state's, else the hints'.
    std::optional<double> hubVoiceCooldownSeconds() const;
    std::optional<bool> autoSendVoice() const;

    // Pending requests and voiceprint.
    // Restarts the fetch of pending approvals and secret requests; the newest fetch alone publishes.
    void refreshPending();
    QCoro::Task<> refreshVoiceprint(CancelToken token = {});
    QCoro::Task<bool> readVoiceprint(HubClient client, CancelToken token = {});
    // Deletes the hub's voice enrolment for `pairing`. A refusal is rethrown; an unknown outcome is
    // read back and noted in voiceprintNotice.
    QCoro::Task<> deleteVoiceprint(Pairing pairing);

Q_SIGNALS:
    void pairingChanged();
    void pairingToConfirmChanged();
    void hasUnloadedPairingChanged();
    void keychainUnavailableChanged();
    void rejectedPairingChanged();
    // Raised by one on every disconnect: the pairing or the connection changed.
    void pairingGenerationChanged(qint64 generation);
    void reachableChanged(bool reachable);
    void errorChanged();
    void stateChanged();
    void sessionsChanged();
    void approvalRevisionChanged(qint64 revision);
    void voiceRevisionChanged(qint64 revision);
    void sttHintsChanged();
    void localServiceStatusChanged(const MacServiceStatus& status);
    void recentChanged();
    // speakingAmbiguous and attributedSpeakingVoice already describe the new line.
    void speakingChanged();
    void expiredLeaseChanged();
    void selectedMacSpeakerChanged();
    void localPlaybackChanged();
    // Raised before each notice is posted, also when its text is unchanged.
    void outputIssueVersionChanged(qint64 version);
    void requestedSpeakerIDChanged();
    void changingSpeakerChanged(bool changing);
    void skippingChanged(bool skipping);
    void outputNoticesChanged();
    void listeningReleaseUnconfirmedChanged(bool unconfirmed);
    void voiceCatalogChanged();
    void ownMachineChanged();
    void cachedVoiceNameChanged();
    void pendingChanged();
    void voiceprintEnrolledChanged(bool enrolled);
    void voiceprintNeedsReadbackChanged(bool needed);
    void deletingVoiceprintChanged(bool deleting);
    void voiceprintNoticeChanged();

private:
    struct PairingFields {
        std::optional<Pairing> pairing;
        std::optional<Pairing> toConfirm;
        bool hasUnloaded = false;
        bool keychainUnavailable = false;
        std::optional<Pairing> rejected;
        bool didBootstrap = false;
        qint64 request = 0;  // number of the latest pair or forget request
    };
    struct LinkFields {
        qint64 connectionID = 0;
        qint64 pairingGeneration = 0;
        bool reachable = false;
        std::optional<QString> error;
        bool streamLive = false;
        bool streamRefused = false;  // the stream ended with the hub refusing the token
        bool refreshing = false;
        bool snapshotAgain = false;  // a snapshot was asked for while one was being read
        bool panelVisible = false;
    };
    struct SnapshotFields {
        std::optional<HubState> state;
        QStringList deviceNames;
        QList<SessionCard> sessions;
        MacSnapshotOrder stateOrder;
    };
    struct EventFields {
        qint64 approvalRevision = 0;
        QSet<QString> missingCounts;  // request paths the hub answered with 403 or 404
        MacPendingRequests pending;
        std::optional<AsyncTask> pendingTask;
        qint64 pendingGeneration = 0;
    };
    struct SpeechFields {
        QList<Line> recent;
        std::optional<Line> speaking;
        bool ambiguous = false;
        std::optional<QString> attributedVoice;
        std::optional<AsyncTask> holdTimer;
        std::optional<MacSpeakingLease> expiredLease;
        std::optional<AsyncTask> clearLease;
        std::optional<QString> selectedMacSpeaker;
        std::optional<MacLocalPlayback> localPlayback;
        std::optional<LocalCompletion> lastLocalCompletion;
    };
    struct OutputFields {
        qint64 issueVersion = 0;
        std::optional<QString> requestedSpeakerID;
        bool changingSpeaker = false;
        bool skipping = false;
        QMap<OutputControl, QString> notices;
        bool listeningReleaseUnconfirmed = false;
    };
    // The running catalog load, joined by every caller until it ends.
    struct VoiceLoad {
        AsyncTask task;
        std::shared_ptr<std::optional<MacVoiceCatalog>> result;  // set when the load succeeded
        std::shared_ptr<std::exception_ptr> failure;             // set when it failed
    };
    struct VoiceprintFields {
        bool enrolled = false;
        bool needsReadback = false;
        bool deleting = false;
        std::optional<QString> notice;
        MacSnapshotOrder order;
        bool unsupported = false;
    };
    struct CatalogFetch {
        QString origin;
        double at = 0;  // uptime
    };
    struct VoiceFields {
        qint64 revision = 0;
        std::optional<qint64> loadedRevision;
        std::optional<MacVoiceCatalog> catalog;
        std::optional<MachineInfo> ownMachine;
        std::optional<QString> cachedName;
        std::optional<VoiceLoad> load;
        std::optional<qint64> loadTicket;
        MacSnapshotOrder order;
        MacSnapshotOrder machineOrder;
        bool catalogUnsupported = false;
        std::optional<MacSTTHints> sttHints;
        bool sttHintsUnsupported = false;
        std::optional<CatalogFetch> lastCatalogFetch;
        std::optional<double> lastSTTHintsFetch;  // uptime
        std::optional<bool> policy;
    };
    struct ServiceFields {
        MacServiceStatus status;
        bool started = false;
    };
    struct Tasks {
        CancelToken lifetime;  // cancelled when the model goes; every task's token descends from it
        std::unique_ptr<EventStream> stream;
        std::optional<AsyncTask> poll;
        std::optional<AsyncTask> servicePoll;
        std::optional<AsyncTask> quickSessionsRefresh;
        std::optional<AsyncTask> snapshotRefresh;  // the refreshes the hub asked for
        std::optional<AsyncTask> rejectionCheck;
        AsyncTask lastStoreWrite;  // the latest write to the stored pairing
    };

    void setPairing(std::optional<Pairing> pairing);
    void setPairingToConfirm(std::optional<Pairing> pairing);
    void setHasUnloadedPairing(bool value);
    // The stored pairing could not be read: say so, and touch no store.
    void keychainCouldNotBeRead(const KeychainError& error);
    void setRejectedPairing(std::optional<Pairing> pairing);
    void setReachable(bool reachable);
    void setError(std::optional<QString> error);
    void setState(std::optional<HubState> state);
    void setSessions(QList<SessionCard> sessions);
    void raisePairingGeneration();
    void raiseApprovalRevision();
    void setSTTHints(std::optional<MacSTTHints> hints);
    void setLocalServiceStatus(const MacServiceStatus& status);

    // Lifecycle.
    QCoro::Task<> adoptStoredOrBootstrapPairing();
    void forgetSelectedMacSpeaker();
    void connect();
    void disconnect();
    // A new stream for the connection; from the cursor of an earlier one when given.
    void startEventStream(const HubClient& client, qint64 connection, std::shared_ptr<EventCursor> cursor = nullptr);
    void stopEventStream();
    static QCoro::Task<> deliverEvent(QPointer<MacHubModel> model, QString type, QByteArray data, qint64 connection);

    // Pairing.
    const std::optional<Pairing>& currentOrAwaitingPairing() const;
    static bool isLatestPairingRequest(const QPointer<MacHubModel>& model, qint64 request);
    static QCoro::Task<> checkRejection(QPointer<MacHubModel> model, Pairing pairing, qint64 connection,
                                        CancelToken token);
    void applyRejection(const Pairing& pairing);
    static QCoro::Task<> eraseRejectedPairing(QPointer<MacHubModel> model, qint64 connection, CancelToken token);
    void restartEventStream();
    // Runs one write to the stored pairing once every write asked for before it has ended; rethrows
    // its failure.
    QCoro::Task<> writeStoredPairing(std::function<QCoro::Task<>()> write);
    static QCoro::Task<> runStoreWrite(AsyncTask previous, std::function<QCoro::Task<>()> write,
                                       std::shared_ptr<std::exception_ptr> failure, CancelToken token);

    // Guarded calls.
    qint64 admitPairedCall(const HubClient& client, const CancelToken& token) const;
    static void checkPairedResult(const QPointer<MacHubModel>& model, qint64 connection, bool keep,
                                  const CancelToken& token);
    static void notePairedFailure(const QPointer<MacHubModel>& model, qint64 connection,
                                  const Pairing& pairing, std::exception_ptr error);

    // Snapshots.
    void applyState(const HubState& state);
    void reportStateFailure(qint64 ticket, std::exception_ptr error);
    QCoro::Task<> updateVoicePolicy(HubClient client, qint64 connection, double now, CancelToken token);
    void fallBackVoicePolicy();
    void requestSTTHintsIfDue(qint64 connection, double now);
    QCoro::Task<> refreshSessionsOfRefresh(HubClient client, qint64 connection, CancelToken token);
    void applySessions(QList<SessionCard> sessions);
    void startRefresh(bool force);
    static QCoro::Task<> refreshOf(QPointer<MacHubModel> model, bool force, CancelToken token);
    static QCoro::Task<> runQuickSessionsRefresh(QPointer<MacHubModel> model, qint64 connection, CancelToken token);
    // The hub asked for a fresh snapshot: one forced refresh runs at a time, and any number of
    // requests meanwhile make one more after it.
    void requestSnapshotRefresh();
    static QCoro::Task<> runSnapshotRefreshes(QPointer<MacHubModel> model, qint64 connection, CancelToken token);

    // Polls.
    static QCoro::Task<> pollLoop(QPointer<MacHubModel> model, CancelToken token);
    double pollInterval() const;
    void startServicePoll();
    static QCoro::Task<> servicePollLoop(QPointer<MacHubModel> model, CancelToken token);

    // Event dispatch.
    void dispatchEvent(const QString& type, const QByteArray& data);
    void dispatchStatus(const ConnStatus& status, const HubClient& client);

    // Speaking line and recent lines.
    void setRecent(QList<Line> lines);
    void setSpeaking(std::optional<Line> line);
    void setExpiredLease(std::optional<MacSpeakingLease> lease);
    void setLocalPlayback(std::optional<MacLocalPlayback> reading);
    void applyLeaseChange(const HubState* old, const HubState& fresh);
    void dropSpeakingLease();
    void clearRecentLines();
    void restoreSelectedMacSpeaker();
    std::optional<QString> attributedVoice(const Line& line) const;
    // A lease the hub may still be speaking under at `now` (seconds since 1970).
    static bool isLiveLease(const MacSpeakingLease& lease, double now);
    // Runs the action once `seconds` have passed, unless the timer was cancelled or the model is gone.
    static QCoro::Task<> runAfter(QPointer<MacHubModel> model, double seconds, CancelToken token,
                                  std::function<void(MacHubModel&)> action);

    // Speaker, mute and skip.
    void setRequestedSpeakerID(std::optional<QString> id);
    void setChangingSpeaker(bool changing);
    void setSkipping(bool skipping);
    void setOutputNotices(QMap<OutputControl, QString> notices);
    void postOutputNotice(OutputControl control, const QString& text);
    void removeOutputNotice(OutputControl control);
    void setListeningReleaseUnconfirmed(bool unconfirmed);
    void clearListeningRelease();
    void dropOutputNoticesFor(const HubState* old, const HubState& fresh);
    void resetSpeakerControls();
    void endOutputCommand(qint64 connection);
    std::optional<SkipTarget> localSkipTarget(const HubState& state) const;
    std::optional<SkipTarget> hubSkipTarget(const HubState& state) const;
    void settleRequestedSpeaker(const HubState& fresh);
    MacLocalPlayback::Environment localEnvironment() const;
    QCoro::Task<> sendSkip(SkipTarget target, SkipPress press, qint64 connection, CancelToken token);
    static QCoro::Task<> skipOf(QPointer<MacHubModel> model, SkipTarget target, SkipPress press, CancelToken token);

    // Voices, voice name, own machine and speech hints.
    void setVoiceCatalog(std::optional<MacVoiceCatalog> catalog);
    void setOwnMachine(std::optional<MachineInfo> machine);
    void setCachedVoiceName(std::optional<QString> name);
    void raiseVoiceRevision();
    void cancelVoiceLoad();
    void dropVoiceCatalog();
    void restoreVoiceName(const Pairing& pairing);
    void forgetVoiceName();
    void startVoiceCatalogLoad();
    void startSTTHintsRefresh();
    static QCoro::Task<> runVoiceLoad(QPointer<MacHubModel> model, HubClient client, qint64 connection,
                                      qint64 revision, qint64 ticket, VoiceLoad load, CancelToken token);
    QCoro::Task<MacVoiceCatalog> fetchVoiceCatalogFor(HubClient client, qint64 connection, qint64 revision,
                                                      qint64 ticket, CancelToken token);
    bool isCurrentClient(const Pairing& pairing) const;

    // Pending requests and voiceprint.
    void setPending(MacPendingRequests pending);
    void clearPendingRequests();
    void dropPendingRequests();
    QCoro::Task<> loadPending(HubClient client, qint64 generation, CancelToken token);
    static QCoro::Task<> loadPendingOf(QPointer<MacHubModel> model, HubClient client, qint64 generation,
                                       CancelToken token);
    void setVoiceprintEnrolled(bool enrolled);
    void setVoiceprintNeedsReadback(bool needed);
    void setDeletingVoiceprint(bool deleting);
    void setVoiceprintNotice(std::optional<QString> notice);
    void resetVoiceprint();
    QCoro::Task<> readBackDeletion(HubClient client, Pairing pairing);

    Services m_deps;
    PairingFields m_pairing;
    LinkFields m_link;
    SnapshotFields m_snapshot;
    EventFields m_events;
    VoiceFields m_voice;
    SpeechFields m_speech;
    OutputFields m_output;
    VoiceprintFields m_voiceprint;
    ServiceFields m_services;
    Tasks m_tasks;
};

template<typename T>
QCoro::Task<T> MacHubModel::withPairedClient(HubClient client, bool keepResultIfCancelled, CancelToken token,
                                             PairedOperation<T> operation)
{
    const qint64 connection = admitPairedCall(client, token);
    const QPointer<MacHubModel> model(this);
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await operation(client, token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            checkPairedResult(model, connection, keepResultIfCancelled, token);
            co_return;
        }
    } else {
        std::optional<T> result;
        try {
            T value = co_await operation(client, token);
            result.emplace(std::move(value));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            checkPairedResult(model, connection, keepResultIfCancelled, token);
            co_return std::move(*result);
        }
    }
    notePairedFailure(model, connection, client.pairing(), failure);
    std::rethrow_exception(failure);
}
