#pragma once

#include "hub/HubClient.h"
#include "hub/HubState.h"
#include "hub/MacSTTHints.h"
#include "hub/Pairing.h"
#include "hub/SessionCard.h"
#include "live/ConnStatus.h"
#include "live/HubFailureKind.h"
#include "live/MacHubPairingStore.h"
#include "live/MacServiceStatus.h"
#include "live/MacSnapshotOrder.h"
#include "platform/AsyncTask.h"
#include "platform/CancelToken.h"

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
        // A stored pairing to a hub other than this machine waits for the user at launch.
        bool confirmStoredPairingOnLaunch = false;
    };

    // Hub poll cadence: live stream and hidden panel, otherwise.
    static constexpr double QuietPollSeconds = 45;
    static constexpr double BusyPollSeconds = 10;
    // Local service poll cadence: panel visible, otherwise.
    static constexpr double VisibleServicePollSeconds = 10;
    static constexpr double HiddenServicePollSeconds = 60;
    // The own machine's catalog and the speech hints are asked for at most this often.
    static constexpr double ThrottleSeconds = 300;

    explicit MacHubModel(Services services, QObject* parent = nullptr);
    ~MacHubModel() override;

    // Published fields.
    const std::optional<Pairing>& pairing() const { return m_pairing.pairing; }
    const std::optional<Pairing>& pairingToConfirm() const { return m_pairing.toConfirm; }
    bool hasUnloadedPairing() const { return m_pairing.hasUnloaded; }
    const std::optional<Pairing>& rejectedPairing() const { return m_pairing.rejected; }
    qint64 pairingGeneration() const { return m_link.pairingGeneration; }
    bool reachable() const { return m_link.reachable; }
    // Set only when it changes.
    const std::optional<QString>& error() const { return m_link.error; }
    // Set only when it changes.
    const std::optional<HubState>& state() const { return m_snapshot.state; }
    // Set only when it changes.
    const QList<SessionCard>& sessions() const { return m_snapshot.sessions; }
    qint64 approvalRevision() const { return m_events.approvalRevision; }
    qint64 voiceRevision() const { return m_voice.revision; }
    const std::optional<MacSTTHints>& sttHints() const { return m_voice.sttHints; }
    // Set only when it changes.
    const MacServiceStatus& localServiceStatus() const { return m_services.status; }

    // Plain fields observers may read.
    bool didBootstrapPairing() const { return m_pairing.didBootstrap; }
    qint64 connectionID() const { return m_link.connectionID; }
    bool streamLive() const { return m_link.streamLive; }
    const std::optional<bool>& voicePolicy() const { return m_voice.policy; }
    const MacSnapshotOrder& stateOrder() const { return m_snapshot.stateOrder; }

    // The client of the pairing in use; none when unpaired or when the hub refused its token.
    // Made afresh on every call.
    std::optional<HubClient> client() const;
    // The address of the pairing awaiting confirmation, else of the pairing in use.
    std::optional<QString> displayedHubURL() const;

    // Loads the stored pairing (or imports a desktop bootstrap file once), connects and starts the
    // local service poll. Runs once; never fails.
    QCoro::Task<> start();
    // Tests the pairing against the hub, stores it and adopts it. Throws PairingError for an
    // address that is not allowed, the test request's error, the store's error, or
    // CancellationError when a later pair or forget began meanwhile or the token was cancelled.
    QCoro::Task<> pair(Pairing pairing, CancelToken token = {});
    // Adopts the stored pairing that awaits confirmation; anything else is ignored.
    void confirmPairing(const Pairing& pairing);
    // Erases the pairing in use (or the one awaiting confirmation). Throws CancellationError for
    // another pairing, or the store's error (the pairing stays then).
    QCoro::Task<> forgetPairing(Pairing pairing);
    // The hub refused this pairing's token: no client is made for it any more, the connection
    // ends and the stored copy is erased. Ignored for any pairing but the one in use.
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

Q_SIGNALS:
    void pairingChanged();
    void pairingToConfirmChanged();
    void hasUnloadedPairingChanged();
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

private:
    struct PairingFields {
        std::optional<Pairing> pairing;
        std::optional<Pairing> toConfirm;
        bool hasUnloaded = false;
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
        bool refreshing = false;
        bool panelVisible = false;
    };
    struct SnapshotFields {
        std::optional<HubState> state;
        QList<SessionCard> sessions;
        MacSnapshotOrder stateOrder;
    };
    struct EventFields {
        qint64 approvalRevision = 0;
        QSet<QString> missingCounts;  // request paths the hub answered with 403 or 404
    };
    struct CatalogFetch {
        QString origin;
        double at = 0;  // uptime
    };
    struct VoiceFields {
        qint64 revision = 0;
        std::optional<qint64> loadedRevision;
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
    };

    void setPairing(std::optional<Pairing> pairing);
    void setPairingToConfirm(std::optional<Pairing> pairing);
    void setHasUnloadedPairing(bool value);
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
    void restoreSelectedMacSpeaker();
    void forgetSelectedMacSpeaker();
    void forgetVoiceName();
    void connect();
    void disconnect();
    static QCoro::Task<> eraseRejectedPairing(QPointer<MacHubModel> model, std::function<QCoro::Task<>()> clear,
                                              qint64 connection);
    void startEventStream(const HubClient& client, qint64 connection);
    void stopEventStream();
    static QCoro::Task<> deliverEvent(QPointer<MacHubModel> model, QString type, QByteArray data, qint64 connection);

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

    // Polls.
    static QCoro::Task<> pollLoop(QPointer<MacHubModel> model, CancelToken token);
    double pollInterval() const;
    void startServicePoll();
    static QCoro::Task<> servicePollLoop(QPointer<MacHubModel> model, CancelToken token);

    // Event dispatch.
    void dispatchEvent(const QString& type, const QByteArray& data);
    void dispatchStatus(const ConnStatus& status, const HubClient& client);

    // Hooks of the speaking line, the output controls, voices and pending requests, which this
    // model's next parts fill in. Each does only what the snapshot and event rules ask of it.
    void clearSpeech() {}
    void applyLeaseChange(const HubState* /*old*/, const HubState& /*fresh*/) {}
    void clearOutputNotices() {}
    void dropOutputNoticesFor(const HubState* /*old*/, const HubState& /*fresh*/) {}
    void clearListeningRelease() {}
    void clearVoiceprintNotice() {}
    void clearPendingRequests() {}
    void mergeRecent(const QList<Line>& /*lines*/) {}
    void applyLine(const Line& /*line*/) {}
    void invalidateVoiceCatalog() {}
    void dropVoiceCatalog() {}  // cancels a running load; no catalog and no own machine
    void resetSpeakerControls() {}
    void dropSpeakingLease() {}
    void clearRecentLines() {}
    void refreshPending() {}
    void startVoiceCatalogLoad() {}
    void startSTTHintsRefresh() {}
    void restoreVoiceName(const Pairing& /*pairing*/) {}

    Services m_deps;
    PairingFields m_pairing;
    LinkFields m_link;
    SnapshotFields m_snapshot;
    EventFields m_events;
    VoiceFields m_voice;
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
