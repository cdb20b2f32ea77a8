#include "live/EventStream.h"

#include "hub/HubClient.h"
#include "hub/HubError.h"
#include "hub/HubSession.h"
#include "hub/HubTransport.h"
#include "hub/ReplyProgress.h"
#include "live/EventCursor.h"
#include "live/EventStreamParser.h"
#include "platform/Clock.h"
#include "platform/NetworkWait.h"
#include "platform/SignalWait.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int Unauthorized = 401;
constexpr int Forbidden = 403;
constexpr int NotFound = 404;
constexpr int Ok = 200;

// A connection that stayed live this long earns a fresh back-off, events or not.
constexpr double LongLivedSeconds = 20.0;

// Qt stops taking bytes off the socket once this much waits unread, so a slow handler holds the
// hub back instead of letting the reply buffer grow.
constexpr qint64 ReadBufferBytes = 64 * 1024;

// The status of the reply's head; throws when the reply ended without one.
int headStatus(const QNetworkReply& reply)
{
    if (const std::optional<int> status = HubTransport::headerStatus(reply))
        return *status;
    return HubTransport::finishedStatus(reply);
}

void acceptHead(int status)
{
    if (status == Unauthorized)
        throw HubError::unauthorized();
    if (status != Ok)
        throw HubError::http(status, {});
}

// The status a failure ends the stream with; none when the stream tries again.
std::optional<ConnStatus> finalStatus(const HubError& error)
{
    if (error.kind() == HubError::Kind::unauthorized)
        return ConnStatus::unauthorized();
    if (error.kind() != HubError::Kind::http)
        return std::nullopt;
    if (error.status() == Forbidden)
        return ConnStatus::unauthorized();
    if (error.status() == NotFound)
        return ConnStatus::idle();
    return std::nullopt;
}

// Waits for the reply's next step. A step that came just before the stream was stopped still
// resumes the wait, so the token is checked after it too.
QCoro::Task<> nextProgress(const ReplyProgress* progress, CancelToken token)
{
    const SignalWait::End end = co_await SignalWait(progress, &ReplyProgress::progressed, token);
    if (end != SignalWait::End::Emitted)
        throw CancellationError();
    token.throwIfCancelled();
}

// Ends a live connection on which no line has been completed for the reply's idle time-out: a
// body that trickles without ever ending a line would otherwise count as live for ever. The
// abort reaches the reader as a time-out.
class LineIdleLimit {
public:
    explicit LineIdleLimit(QNetworkReply* reply)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(reply->request().transferTimeout());
        QObject::connect(&m_timer, &QTimer::timeout, reply, [reply] { abortRunning(*reply); });
        lineCompleted();
    }

    // Lines were completed: the time-out counts afresh.
    void lineCompleted()
    {
        if (m_timer.interval() > 0)
            m_timer.start();
    }

private:
    QTimer m_timer;
};

}  // namespace

// What the task works with, copied at creation so it never needs the EventStream object.
struct EventStream::Run {
    Pairing pairing;
    std::shared_ptr<HubSession> session;
    bool deliverComments;
    EventHandler onEvent;
    StatusHandler onStatus;
    std::shared_ptr<EventCursor> cursor;
    const Clock& clock;
    Sleeper& sleeper;
};

// What one connection tells the back-off, also when it failed.
struct EventStream::Connection {
    std::optional<double> liveSince;  // uptime
    bool deliveredEvent = false;
};

EventStream::EventStream(Pairing pairing, std::shared_ptr<HubSession> requestSession, bool deliverComments,
                         EventHandler onEvent, StatusHandler onStatus, std::shared_ptr<EventCursor> cursor,
                         const Clock& clock, Sleeper& sleeper)
    : m_run(std::make_shared<const Run>(Run{std::move(pairing),
                                            requestSession ? std::move(requestSession) : sharedSession(),
                                            deliverComments, std::move(onEvent), std::move(onStatus),
                                            std::move(cursor), clock, sleeper}))
{
}

EventStream::~EventStream()
{
    stop();
}

void EventStream::start(ConnectionId connection)
{
    if (m_task)
        return;
    m_task = AsyncTask::start("event stream", [shared = m_run, connection](CancelToken token) {
        return run(shared, connection, std::move(token));
    });
}

void EventStream::stop()
{
    if (!m_task)
        return;
    m_task->cancel();
    m_task.reset();
}

const std::shared_ptr<EventCursor>& EventStream::cursor() const
{
    return m_run->cursor;
}

HubHttpRequest EventStream::makeRequest(const Pairing& pairing, std::optional<qint64> resumeFrom)
{
    const std::optional<qint64> position = resumeFrom.value_or(-1) >= 0 ? resumeFrom : std::nullopt;
    const QString path = position ? u"/v1/events?resumeFrom=%1"_s.arg(*position) : u"/v1/events"_s;
    HubHttpRequest request = HubClient(pairing).makeRequest("GET", path);
    request.request.setRawHeader("Accept", "text/event-stream");
    if (position)
        request.request.setRawHeader("Last-Event-ID", QByteArray::number(*position));
    return request;
}

const std::shared_ptr<HubSession>& EventStream::sharedSession()
{
    static std::shared_ptr<HubSession> session;
    return HubSession::sharedUntilQuit(session, 40s, std::chrono::hours(24 * 7));
}

QCoro::Task<> EventStream::run(std::shared_ptr<const Run> run, ConnectionId connection, CancelToken token)
{
    int attempt = 0;
    while (!token.isCancelled()) {
        run->onStatus(ConnStatus::connecting(), connection);
        if (token.isCancelled())
            co_return;
        const auto state = std::make_shared<Connection>();
        QString reason;
        try {
            co_await connectOnce(run, connection, state, token);
            reason = localized("stream ended");
        } catch (const CancellationError&) {
            co_return;
        } catch (const HubError& error) {
            if (const std::optional<ConnStatus> end = finalStatus(error)) {
                if (!token.isCancelled())
                    run->onStatus(*end, connection);
                co_return;
            }
            reason = error.localizedDescription();
        } catch (const LocalizedError& error) {
            reason = error.localizedDescription();
        }
        if (token.isCancelled())
            co_return;
        if (state->deliveredEvent || (state->liveSince && run->clock.uptime() - *state->liveSince >= LongLivedSeconds))
            attempt = 0;
        const int wait = backoffSeconds[std::min<std::size_t>(attempt, backoffSeconds.size() - 1)];
        ++attempt;
        run->onStatus(ConnStatus::retrying(wait, reason), connection);
        if (token.isCancelled())
            co_return;
        co_await run->sleeper.sleep(std::chrono::seconds(wait), token);
    }
}

QCoro::Task<> EventStream::connectOnce(std::shared_ptr<const Run> run, ConnectionId connection,
                                       std::shared_ptr<Connection> state, CancelToken token)
{
    const HubHttpRequest request = makeRequest(run->pairing, run->cursor->value());
    // Dropping the reply (a failure, a cancellation) aborts the transfer.
    const OwnedReply reply = HubTransport::start(*run->session, request);
    reply->setReadBufferSize(ReadBufferBytes);
    const ReplyProgress progress(reply.get());
    while (!HubTransport::headerStatus(*reply) && !reply->isFinished())
        co_await nextProgress(&progress, token);
    acceptHead(headStatus(*reply));

    state->liveSince = run->clock.uptime();
    run->onStatus(ConnStatus::live(), connection);
    token.throwIfCancelled();

    LineIdleLimit idleLimit(reply.get());
    EventStreamParser parser(run->deliverComments);
    qint64 linesSeen = 0;
    while (true) {
        // Read before taking the bytes, so none can arrive unseen between the two. A reply that
        // broke off is closed: what it held is gone.
        const bool finished = reply->isFinished();
        if (reply->isOpen())
            parser.append(reply->readAll());
        while (const std::optional<StreamEvent> event = parser.next()) {
            if (!event->isComment) {
                // The cursor moves before the handler sees the event.
                run->cursor->update(event->type, event->sequence);
                state->deliveredEvent = true;
            }
            co_await run->onEvent(event->type, event->data, connection);
            token.throwIfCancelled();
        }
        if (parser.completedLines() != linesSeen) {
            linesSeen = parser.completedLines();
            idleLimit.lineCompleted();
        }
        if (parser.overflow())
            throw HubError::badResponse();
        if (finished) {
            HubTransport::finishedStatus(*reply);  // throws when the body broke off
            co_return;
        }
        if (reply->bytesAvailable() == 0 && !reply->isFinished())
            co_await nextProgress(&progress, token);
    }
}
