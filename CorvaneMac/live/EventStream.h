#pragma once

#include "hub/HubRequestBuilder.h"
#include "hub/Pairing.h"
#include "live/ConnStatus.h"
#include "platform/AsyncTask.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class EventCursor;
class HubSession;
class Sleeper;

// The client of the hub's event stream ("/v1/events"): one task that connects with the pairing's
// token, frames the body into events, moves the cursor forward and hands each event to its handler,
// then reconnects from the cursor after a short back-off. It ends for good when the hub has no
// stream (404, reported as idle), refuses the token (401 or 403, reported as unauthorized) or the
// owner stops it.
//
// Everything runs on the thread that calls start(), the main thread: Qt moves the bytes on its own
// network thread, so only framing and the handlers run here. Statuses and events reach the
// handlers one at a time in stream order, and the next byte is not read until the event handler's
// task has ended. Both handlers carry the connection identity given to start(), so the owner can
// drop what belongs to a connection it has left. The task keeps its own copies of everything it
// needs, so the owner may stop or destroy the stream from inside a handler.
class EventStream final {
public:
    // Opaque to the stream: handed back with every status and event.
    using ConnectionId = qint64;
    // Runs an event (type, data) on the main thread; the stream reads on once its task has ended.
    // It must not throw: an exception ends the stream without a further status.
    using EventHandler = std::function<QCoro::Task<>(QString type, QByteArray data, ConnectionId connection)>;
    // Told each change of connection state; must not throw.
    using StatusHandler = std::function<void(const ConnStatus& status, ConnectionId connection)>;

    // The waits between attempts, indexed by the number of attempts since the last reset; the last
    // one repeats.
    static constexpr std::array<int, 4> backoffSeconds{1, 2, 5, 10};

    // requestSession: every stream request runs on it (its idle time-out is the longest a silent
    // stream is kept); none: sharedSession(). deliverComments: comment lines reach onEvent as
    // ":comment" events. The clock (its uptime) and the sleeper time the back-off; they must
    // outlive the stream's task, which ends at its first wait after stop().
    EventStream(Pairing pairing, std::shared_ptr<HubSession> requestSession, bool deliverComments,
                EventHandler onEvent, StatusHandler onStatus, std::shared_ptr<EventCursor> cursor,
                const Clock& clock, Sleeper& sleeper);
    // Stops the task.
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Starts the task unless it runs already.
    void start(ConnectionId connection);
    // Cancels the task: nothing more is reported, the open transfer is aborted. Harmless twice.
    void stop();

    const std::shared_ptr<EventCursor>& cursor() const;

    // GET "/v1/events" with the bearer token, asking for text/event-stream; from a position of 0
    // or more it resumes: "?resumeFrom=N" and "Last-Event-ID: N". Throws what the request builder
    // throws for a pairing or path it refuses.
    static HubHttpRequest makeRequest(const Pairing& pairing, std::optional<qint64> resumeFrom);

    // The session of every stream unless one is given: 40 s idle, 7 days for one response.
    static const std::shared_ptr<HubSession>& sharedSession();

private:
    struct Run;
    struct Connection;

    static QCoro::Task<> run(std::shared_ptr<const Run> run, ConnectionId connection, CancelToken token);
    static QCoro::Task<> connectOnce(std::shared_ptr<const Run> run, ConnectionId connection,
                                     std::shared_ptr<Connection> state, CancelToken token);

    std::shared_ptr<const Run> m_run;
    std::optional<AsyncTask> m_task;
};
