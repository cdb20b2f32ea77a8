/*
 * Drives a TalkHold on a manual clock and checks which listening reports it sends, when and in
 * what order. The holds from makeHold() send into a shared log: a report lands in `made` when the
 * send is called and in `done` once it gets through. Between the two, a test can close a gate or
 * inject a failure. Reports run as tasks, so a test advances the clock, if only by 0, or waits for
 * the tasks before it reads the log.
 */
#include "talk/TalkHold.h"

#include "platform/SignalWait.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"
#include "talk/TalkControllerFixture.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the hold's send was given, and a gate that holds sends back while closed.
struct Sends {
    QStringList made;  // "on", or "off" with the answered card's thread
    QStringList done;
    bool gateOpen = true;
    int failuresLeft = 0;
    TaskNotifier opened;

    // A free coroutine: it refers to the log through a shared pointer only.
    static QCoro::Task<> send(std::shared_ptr<Sends> sends, QString report, CancelToken token)
    {
        // Written before the gate, so `made` shows that the hold called the send even while the
        // report is blocked.
        sends->made.append(report);
        while (!sends->gateOpen) {
            // A wait that ends without the signal counts as cancelled, and the report never
            // reaches `done`.
            const SignalWait::End end = co_await SignalWait(&sends->opened, &TaskNotifier::finished, token);
            if (end != SignalWait::End::Emitted)
                throw CancellationError();
        }
        if (sends->failuresLeft > 0) {
            --sends->failuresLeft;
            throw std::runtime_error("the hub is down");
        }
        sends->done.append(report);
    }
    void open()
    {
        // The flag goes first because a send woken by the signal reads it again and would wait
        // once more if it were still false.
        gateOpen = true;
        Q_EMIT opened.finished();
    }
};

class TalkHoldTest : public ::testing::Test {
protected:
    // Opens the gate so that a send still waiting there can end.
    ~TalkHoldTest() override { sends->open(); }

    std::unique_ptr<TalkHold> makeHold()
    {
        // Captures its own shared pointer, so a report can still use the log after the hold is
        // gone.
        TalkHold::Send send = [sends = sends](bool on, std::optional<SessionCard> answered, CancelToken token) {
            // The answered card shows only in an off: thread t1 gives "off t1", no card gives
            // "off".
            const QString report = on ? u"on"_s : u"off"_s + (answered ? u" "_s + answered->thread : QString());
            return Sends::send(sends, report, std::move(token));
        };
        return std::make_unique<TalkHold>(std::move(send), clock);
    }
    void advance(double seconds) { runTask(clock.advance(Sleeper::Seconds(seconds))); }

    ManualClock clock;
    std::shared_ptr<Sends> sends = std::make_shared<Sends>();
};

TEST_F(TalkHoldTest, itSaysListeningAtOnceAndEvery45SecondsUntilItStops)
{
    const std::unique_ptr<TalkHold> hold = makeHold();
    hold->start();
    hold->start();
    advance(0);
    EXPECT_EQ(sends->done, QStringList{u"on"_s}) << "a running beat starts nothing more";
    advance(44.9);
    EXPECT_EQ(sends->done.size(), 1);
    // The clock now reads 45.1, past the second report; 45 more make 90.1, past the third.
    advance(0.2);
    advance(45);
    advance(0);
    EXPECT_EQ(sends->done, (QStringList{u"on"_s, u"on"_s, u"on"_s}));

    hold->stop(talkCard(u"mac"_s, u"t1"_s));
    hold->stop();
    advance(90);
    EXPECT_EQ(sends->done, (QStringList{u"on"_s, u"on"_s, u"on"_s, u"off t1"_s})) << "a stopped beat stops once";
    EXPECT_FALSE(hold->isOn());
}

TEST_F(TalkHoldTest, aStopWithoutAStartSaysNothing)
{
    const std::unique_ptr<TalkHold> hold = makeHold();
    hold->stop();
    advance(45);
    EXPECT_TRUE(sends->made.isEmpty());
    TalkHold silent(TalkHold::Send(), clock);
    silent.start();
    silent.stop();
    EXPECT_TRUE(silent.tail().isFinished()) << "without a send nothing is reported";
}

TEST_F(TalkHoldTest, onlyTheLatestStartBeats)
{
    const std::unique_ptr<TalkHold> hold = makeHold();
    hold->start();
    advance(10);
    hold->stop();
    hold->start();
    // The clock reads 45.5, past the 45 at which the first start would have beaten. The second
    // start was made at 10, so its beat is due at 55.
    advance(35.5);
    EXPECT_EQ(sends->made, (QStringList{u"on"_s, u"off"_s, u"on"_s})) << "the first beat ended";
    advance(10);
    advance(0);
    EXPECT_EQ(sends->made, (QStringList{u"on"_s, u"off"_s, u"on"_s, u"on"_s}));
}

TEST_F(TalkHoldTest, reportsReachTheHubInTheOrderTheyWereMade)
{
    const std::unique_ptr<TalkHold> hold = makeHold();
    sends->gateOpen = false;
    hold->start();
    advance(45);
    hold->stop();
    advance(0);
    EXPECT_EQ(sends->made, QStringList{u"on"_s}) << "the beat and the off wait for the first report";
    sends->open();
    ASSERT_TRUE(waitUntil([&] { return sends->done.size() == 3; }));
    EXPECT_EQ(sends->done, (QStringList{u"on"_s, u"on"_s, u"off"_s}));
}

TEST_F(TalkHoldTest, aFailedReportIsLoggedAndTheBeatGoesOn)
{
    LogCapture log;
    QLoggingCategory::setFilterRules(u"com.cvqk93.corvane.mac.client.debug=true"_s);
    const std::unique_ptr<TalkHold> hold = makeHold();
    sends->failuresLeft = 1;
    hold->start();
    advance(0);
    advance(45);
    advance(0);
    // Reset before the checks so that later tests do not inherit the debug setting.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(sends->made, (QStringList{u"on"_s, u"on"_s}));
    EXPECT_EQ(sends->done, QStringList{u"on"_s});
    EXPECT_EQ(log.messages(QtDebugMsg),
              (QStringList{u"HOLD \u2026 failed: \u2026 \u2014 carrying on"_s, u"HOLD \u2026"_s}));
}

TEST_F(TalkHoldTest, reportsMadeStillGoOutAfterTheHoldIsGone)
{
    std::unique_ptr<TalkHold> hold = makeHold();
    sends->gateOpen = false;
    hold->start();
    hold->stop(talkCard(u"mac"_s, u"t2"_s));
    // Fetched while the hold still exists. Waiting for it covers both reports, since the off goes
    // out after the on.
    const AsyncTask last = hold->tail();
    hold.reset();
    sends->open();
    runTask(last.whenFinished());
    EXPECT_EQ(sends->done, (QStringList{u"on"_s, u"off t2"_s}));
    advance(90);
    EXPECT_EQ(sends->made.size(), 2) << "and the beat ended with it";
}

}  // namespace
