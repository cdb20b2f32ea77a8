#include "live/EventStream.h"

#include "hub/HubError.h"
#include "hub/HubSession.h"
#include "hub/HubTransportError.h"
#include "live/EventCursor.h"
#include "live/EventStreamParser.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Token = u"stream-token-1"_s;
constexpr qint64 Identity = 41;

struct Delivered {
    QString type;
    QByteArray data;
    qint64 connection = 0;
    std::optional<qint64> cursorAtCall;

    friend bool operator==(const Delivered&, const Delivered&) = default;
};

void PrintTo(const Delivered& event, std::ostream* out)
{
    *out << event.type.toStdString() << " [" << event.data.toStdString() << "] connection " << event.connection
         << " cursor " << event.cursorAtCall.value_or(-1);
}

// A stream against its own test hub, with every status and event it reported.
class StreamRig {
public:
    explicit StreamRig(std::shared_ptr<HubSession> session = nullptr, bool deliverComments = false)
        : stream(std::make_unique<EventStream>(
              Pairing(hub.baseUrl().toString(), Token), std::move(session), deliverComments,
              [this](QString type, QByteArray data, qint64 connection) {
                  return record(std::move(type), std::move(data), connection);
              },
              [this](const ConnStatus& status, qint64 connection) {
                  statuses.push_back(status);
                  EXPECT_EQ(connection, Identity);
                  if (onStatus)
                      onStatus(status);
              },
              cursor, clock, clock))
    {
    }

    bool waitForStatuses(std::size_t count)
    {
        return TestHub::spinUntil([&] { return statuses.size() >= count; });
    }
    bool waitForEvents(std::size_t count)
    {
        return TestHub::spinUntil([&] { return events.size() >= count; });
    }
    void advance(std::chrono::seconds step) { runTask(clock.advance(step)); }
    // Waits for the first retry after those looked at before, checks it and lets its wait pass.
    void expectRetryAfter(int seconds, const QString& reason)
    {
        const auto nextRetry = [&] {
            return std::find_if(statuses.begin() + retriesLookedAt, statuses.end(),
                                [](const ConnStatus& status) { return status.kind() == ConnStatus::Kind::retrying; });
        };
        ASSERT_TRUE(TestHub::spinUntil([&] { return nextRetry() != statuses.end(); }));
        const auto retry = nextRetry();
        retriesLookedAt = retry - statuses.begin() + 1;
        EXPECT_EQ(retry->seconds(), seconds);
        EXPECT_EQ(retry->reason(), reason);
        EXPECT_EQ(clock.sleeping(), 1);
        advance(std::chrono::seconds(seconds));
    }

    TestHub hub;
    ManualClock clock;
    std::shared_ptr<EventCursor> cursor = std::make_shared<EventCursor>();
    std::vector<ConnStatus> statuses;
    std::vector<Delivered> events;
    std::function<void(const ConnStatus&)> onStatus;
    // While set, each event handler sleeps this long on the manual clock before it returns.
    std::optional<std::chrono::seconds> handlerTakes;
    std::unique_ptr<EventStream> stream;

private:
    std::ptrdiff_t retriesLookedAt = 0;  // statuses before this index have been looked at

    QCoro::Task<> record(QString type, QByteArray data, qint64 connection)
    {
        events.push_back({std::move(type), std::move(data), connection, cursor->value()});
        if (handlerTakes)
            co_await clock.sleep(*handlerTakes, CancelToken());
    }
};

class EventStreamTest : public ::testing::Test {
protected:
    void SetUp() override { rig.hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream()); }

    // Starts the stream and waits until it is live on the nth stream connection.
    void goLive(qsizetype streams = 1)
    {
        rig.stream->start(Identity);
        ASSERT_TRUE(rig.hub.waitForStreams(streams));
        ASSERT_TRUE(TestHub::spinUntil([&] { return !rig.statuses.empty() && rig.statuses.back() == ConnStatus::live(); }));
    }

    StreamRig rig;
};

const QString streamEnded = u"stream ended"_s;

}  // namespace

TEST_F(EventStreamTest, firstConnectionAsksForTheStreamWithoutResumePosition)
{
    goLive();

    const HubRequest& request = rig.hub.streamRequests().constFirst();
    EXPECT_EQ(request.target, "/v1/events");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + Token.toUtf8());
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_EQ(request.header("Last-Event-ID"), std::nullopt);
    EXPECT_EQ(rig.statuses, (std::vector{ConnStatus::connecting(), ConnStatus::live()}));
}

TEST_F(EventStreamTest, eachEventReachesTheHandlerAfterTheCursorMoved)
{
    goLive();
    rig.hub.pushEvent("data: {\"type\":\"state\",\"sequence\":5}\n\n");
    rig.hub.pushEvent("event: line\nid: 9\ndata: hello\n\n");
    rig.hub.pushEvent("id: 4\ndata: {\"sequence\":2}\n\n");
    ASSERT_TRUE(rig.waitForEvents(3));

    const std::vector<Delivered> expected{
        {u"state"_s, "{\"type\":\"state\",\"sequence\":5}", Identity, 5},
        {u"line"_s, "hello", Identity, 9},
        {u"message"_s, "{\"sequence\":2}", Identity, 9},  // an older sequence never moves it back
    };
    EXPECT_EQ(rig.events, expected);
}

TEST(EventStream, eventsSplitIntoTinyChunksArriveWholeAndInOrder)
{
    StreamRig rig(nullptr, true);
    rig.hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
    rig.stream->start(Identity);
    ASSERT_TRUE(rig.hub.waitForStreams(1));
    const QByteArray text = ": hello\r\nevent: state\r\ndata: {\"sequence\":3,\r\ndata:  \"x\":1}\r\n\r\n"
                            "data: plain\nid: 8\n\n";
    for (qsizetype at = 0; at < text.size(); at += 3) {
        rig.hub.pushEvent(text.mid(at, 3));
        TestHub::spinUntil([] { return false; }, 2ms);  // so the pieces travel apart
    }
    ASSERT_TRUE(rig.waitForEvents(3));

    const std::vector<Delivered> expected{
        {u":comment"_s, ": hello", Identity, std::nullopt},
        {u"state"_s, "{\"sequence\":3,\n \"x\":1}", Identity, 3},
        {u"message"_s, "plain", Identity, 8},
    };
    EXPECT_EQ(rig.events, expected);
}

TEST_F(EventStreamTest, theNextEventWaitsUntilTheHandlerHasEnded)
{
    goLive();
    rig.handlerTakes = 3s;
    rig.hub.pushEvent("data: first\n\ndata: second\n\n");
    ASSERT_TRUE(rig.waitForEvents(1));
    TestHub::spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(rig.events.size(), 1u);

    // The handler must be asleep before time moves, or the advance passes it by.
    ASSERT_TRUE(TestHub::spinUntil([&] { return rig.clock.sleeping() > 0; }));
    rig.advance(3s);
    ASSERT_TRUE(rig.waitForEvents(2));
    EXPECT_EQ(rig.events[1].data, "second");
}

TEST_F(EventStreamTest, aCutStreamResumesFromTheLastSequence)
{
    goLive();
    rig.hub.pushEvent("id: 17\ndata: x\n\n");
    ASSERT_TRUE(rig.waitForEvents(1));
    rig.hub.cutStreams();

    ASSERT_TRUE(TestHub::spinUntil([&] { return rig.clock.sleeping() > 0; }));
    EXPECT_EQ(rig.statuses.back().kind(), ConnStatus::Kind::retrying);
    EXPECT_EQ(rig.statuses.back().seconds(), 1);
    rig.advance(1s);

    // Qt may quietly send a request again after a break, so the resumed one is the last, not the second.
    ASSERT_TRUE(TestHub::spinUntil(
        [&] { return rig.hub.streamRequests().constLast().queryItem(u"resumeFrom") == u"17"_s; }));
    const HubRequest& resumed = rig.hub.streamRequests().constLast();
    EXPECT_EQ(resumed.target, "/v1/events?resumeFrom=17");
    EXPECT_EQ(resumed.header("Last-Event-ID"), "17");
    EXPECT_EQ(resumed.header("Authorization"), "Bearer " + Token.toUtf8());

    ASSERT_TRUE(TestHub::spinUntil([&] { return rig.statuses.back() == ConnStatus::live(); }));
    rig.hub.pushEvent("id: 18\ndata: y\n\n");
    ASSERT_TRUE(rig.waitForEvents(2));
    EXPECT_EQ(rig.events.back().cursorAtCall, 18);
    EXPECT_EQ(rig.events.back().connection, Identity);
}

TEST_F(EventStreamTest, anEndedStreamDropsItsHalfEventAndRetries)
{
    goLive();
    rig.hub.pushEvent("id: 3\ndata: whole\n\nid: 4\ndata: half");
    ASSERT_TRUE(rig.waitForEvents(1));
    rig.hub.endStreams();

    rig.expectRetryAfter(1, streamEnded);
    ASSERT_TRUE(rig.hub.waitForStreams(2));
    EXPECT_EQ(rig.hub.streamRequests().constLast().header("Last-Event-ID"), "3");
    EXPECT_EQ(rig.events.size(), 1u);
}

TEST(EventStream, backOffGrowsToTenSecondsAndResetsAfterAnEventOrALongConnection)
{
    StreamRig rig;
    rig.hub.on("GET", u"/v1/events"_s)
        .reply(HubReply::status(500))
        .reply(HubReply::status(204))
        .reply(HubReply::redirect(302, rig.hub.url(u"/v1/elsewhere"_s)))
        .reply(HubReply::status(503))
        .reply(HubReply::status(500))
        .reply(HubReply::eventStream());
    rig.stream->start(Identity);

    rig.expectRetryAfter(1, HubError::http(500, {}).localizedDescription());
    rig.expectRetryAfter(2, HubError::http(204, {}).localizedDescription());
    rig.expectRetryAfter(5, HubError::http(302, {}).localizedDescription());
    rig.expectRetryAfter(10, HubError::http(503, {}).localizedDescription());
    rig.expectRetryAfter(10, HubError::http(500, {}).localizedDescription());
    EXPECT_TRUE(rig.hub.requests("GET", u"/v1/elsewhere").isEmpty());

    // An event resets the waits.
    ASSERT_TRUE(rig.hub.waitForStreams(1));
    ASSERT_TRUE(TestHub::spinUntil([&] { return rig.statuses.back() == ConnStatus::live(); }));
    rig.hub.pushEvent("data: x\n\n");
    ASSERT_TRUE(rig.waitForEvents(1));
    rig.hub.endStreams();
    rig.expectRetryAfter(1, streamEnded);

    // A short connection without events does not.
    ASSERT_TRUE(rig.hub.waitForStreams(2));
    ASSERT_TRUE(TestHub::spinUntil([&] { return rig.statuses.back() == ConnStatus::live(); }));
    rig.hub.endStreams();
    rig.expectRetryAfter(2, streamEnded);

    // One that stayed live for 20 s does.
    ASSERT_TRUE(rig.hub.waitForStreams(3));
    ASSERT_TRUE(TestHub::spinUntil([&] { return rig.statuses.back() == ConnStatus::live(); }));
    rig.advance(20s);
    rig.hub.endStreams();
    rig.expectRetryAfter(1, streamEnded);
    EXPECT_EQ(rig.events.size(), 1u);
}

TEST(EventStream, refusalsAndAMissingStreamEndTheStreamForGood)
{
    struct Case {
        const char* name;
        HubReply reply;
        ConnStatus last;
    };
    const Case cases[] = {
        {"unauthorized", HubReply::error(401, u"unauthorized"_s, u"bad token"_s), ConnStatus::unauthorized()},
        {"forbidden", HubReply::error(403, u"forbidden"_s, {}), ConnStatus::unauthorized()},
        {"noStream", HubReply::error(404, u"not_found"_s, {}), ConnStatus::idle()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamRig rig;
        rig.hub.on("GET", u"/v1/events"_s).reply(c.reply);
        rig.stream->start(Identity);
        ASSERT_TRUE(rig.waitForStatuses(2));
        rig.advance(60s);
        EXPECT_EQ(rig.statuses, (std::vector{ConnStatus::connecting(), c.last}));
        EXPECT_EQ(rig.hub.requests().size(), 1);
        EXPECT_EQ(rig.clock.sleeping(), 0);
    }
}

// A reply that timed out is closed; reading it again would only log "device not open".
TEST(EventStream, aSilentStreamTimesOutAndReconnects)
{
    StreamRig rig(std::make_shared<HubSession>(300ms, 1h));
    rig.hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
    const LogCapture log;
    rig.stream->start(Identity);
    ASSERT_TRUE(rig.hub.waitForStreams(1));
    rig.hub.pushEvent("id: 6\ndata: x\n\n");

    const QString timedOut = HubTransportError::fromNetworkError(QNetworkReply::OperationCanceledError).localizedDescription();
    rig.expectRetryAfter(1, timedOut);
    ASSERT_TRUE(rig.hub.waitForStreams(2));
    EXPECT_EQ(rig.hub.streamRequests().constLast().header("Last-Event-ID"), "6");
    EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty()) << log.messages(QtWarningMsg).join(u'\n').toStdString();
}

// Bytes that never end a line keep Qt's own time-out from firing: the time-out counts from the
// last complete line. A connection that broke off is never read again.
TEST(EventStream, aStreamThatTricklesWithoutEndingALineTimesOut)
{
    StreamRig rig(std::make_shared<HubSession>(300ms, 1h));
    rig.hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
    const LogCapture log;
    rig.stream->start(Identity);
    ASSERT_TRUE(rig.hub.waitForStreams(1));
    rig.hub.pushEvent("id: 6\ndata: x\n\n");
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &rig.hub, [&] { rig.hub.pushEvent("a"); });
    trickle.start(50ms);

    const QString timedOut = HubTransportError::fromNetworkError(QNetworkReply::OperationCanceledError).localizedDescription();
    rig.expectRetryAfter(1, timedOut);
    ASSERT_TRUE(rig.hub.waitForStreams(2));
    EXPECT_EQ(rig.events.size(), 1u);
    EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty()) << log.messages(QtWarningMsg).join(u'\n').toStdString();
}

// The reply's head arrives and, in the same turn, the owner stops the stream: the task still
// resumes once, and must end there without reporting.
TEST(EventStream, aStreamStoppedAsItsHeadArrivesReportsNothingMore)
{
    const auto session = std::make_shared<HubSession>(5s, 1h);
    StreamRig rig(session);
    rig.hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream().held());
    rig.stream->start(Identity);
    ASSERT_TRUE(rig.hub.waitForHeld(1));
    const auto replies = session->manager().findChildren<QNetworkReply*>();
    ASSERT_EQ(replies.size(), 1);
    QObject::connect(replies.first(), &QNetworkReply::metaDataChanged, &rig.hub, [&] { rig.stream->stop(); });
    rig.hub.releaseHeld();

    ASSERT_TRUE(rig.hub.waitForClientClose(rig.hub.requests().constFirst().connection));
    rig.advance(1s);
    EXPECT_EQ(rig.statuses, std::vector{ConnStatus::connecting()});
}

TEST_F(EventStreamTest, aLineOverItsLimitFailsTheConnectionAndItResumes)
{
    goLive();
    rig.hub.pushEvent("id: 3\ndata: x\n\n");
    rig.hub.pushEvent("data: " + QByteArray(EventStreamParser::lineLimit, 'a'));

    rig.expectRetryAfter(1, HubError::badResponse().localizedDescription());
    ASSERT_TRUE(rig.hub.waitForStreams(2));
    EXPECT_EQ(rig.hub.streamRequests().constLast().target, "/v1/events?resumeFrom=3");
    EXPECT_EQ(rig.events.size(), 1u);
}

TEST_F(EventStreamTest, startTwiceRunsOneStreamAndStopDuringTheWaitEndsIt)
{
    rig.hub.on("GET", u"/v1/events"_s).reply(HubReply::status(500));
    rig.stream->start(Identity);
    rig.stream->start(Identity);
    ASSERT_TRUE(rig.waitForStatuses(2));
    EXPECT_EQ(rig.clock.sleeping(), 1);

    rig.stream->stop();
    rig.stream->stop();
    rig.advance(30s);
    EXPECT_EQ(rig.hub.requests().size(), 1);
    EXPECT_EQ(rig.statuses.size(), 2u);
    EXPECT_EQ(rig.clock.sleeping(), 0);
}

TEST_F(EventStreamTest, droppingTheStreamFromItsHandlerClosesTheConnection)
{
    rig.onStatus = [&](const ConnStatus& status) {
        if (status == ConnStatus::live())
            rig.stream.reset();
    };
    rig.stream->start(Identity);
    ASSERT_TRUE(rig.hub.waitForStreams(1));
    ASSERT_TRUE(rig.hub.waitForClientClose(rig.hub.streamRequests().constFirst().connection));
    EXPECT_EQ(rig.stream, nullptr);
}
