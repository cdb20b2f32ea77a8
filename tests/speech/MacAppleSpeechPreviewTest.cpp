/*
 * Exercises the live text preview against a fake recogniser and a manual clock, so neither real
 * audio nor real time is involved. A test sends results through recognition(), lets the event loop
 * deliver them, and then compares the reported texts or the pair that awaitFinal() answers with:
 * the text, and whether it was final. The waits cover each way of settling: a final result, the
 * time limit, an error, cancelling and destruction.
 */
#include "speech/MacAppleSpeechPreview.h"

#include "SpeechTestSupport.h"
#include "platform/EventLoopHop.h"
#include "support/FakeSpeechRecognizer.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using FinalText = MacAppleSpeechPreview::FinalText;
using std::chrono::duration;

namespace {

// The preview keeps a callback into this fixture and is given its recogniser and clock. Tests hold
// the preview in a local variable, so it is destroyed before the members it uses.
class MacAppleSpeechPreviewTest : public ::testing::Test {
protected:
    std::unique_ptr<MacAppleSpeechPreview> makePreview(QStringList contextualStrings = {},
                                                       QMap<QString, QString> heardAs = {})
    {
        return std::make_unique<MacAppleSpeechPreview>(
            recognizer, contextualStrings, HeardAsCorrections(std::move(heardAs)),
            [this](const QString& text) { texts.append(text); }, &clock);
    }
    FakeSpeechRecognizer::Recognition& recognition() { return recognizer.last(); }
    // Results reach the main thread as queued calls.
    static void deliver() { QCoreApplication::processEvents(); }

    FakeSpeechRecognizer recognizer;
    ManualClock clock;
    QStringList texts;
};

TEST_F(MacAppleSpeechPreviewTest, reportsEveryTextRewrittenByTheHeardAsMap)
{
    const auto preview = makePreview({}, {{u"jason"_s, u"JSON"_s}});
    // Each result carries the whole text so far, not an addition, so texts gains one complete
    // entry per result. The first has no word from the map and passes through as it is.
    recognition().send(u"parse the"_s);
    recognition().send(u"parse the jason file"_s);
    deliver();
    EXPECT_EQ(texts, (QStringList{u"parse the"_s, u"parse the JSON file"_s}));
    EXPECT_EQ(preview->latestText(), u"parse the JSON file"_s);
}

TEST_F(MacAppleSpeechPreviewTest, resultsFromTheRecognizersThreadArriveOnTheMainThread)
{
    const auto preview = makePreview();
    QThread* seenOn = nullptr;
    texts.clear();
    // The join makes sure the result has been sent before deliver() runs, so the test doesn't
    // depend on thread timing.
    std::thread sender([&] { recognition().send(u"from afar"_s, true); });
    sender.join();
    // A lambda connected without a context object runs in the thread that emits the signal, so
    // seenOn records where settled was emitted. Connecting after the send is early enough, because
    // the result waits in the queue until deliver().
    QObject::connect(preview.get(), &MacAppleSpeechPreview::settled, [&] { seenOn = QThread::currentThread(); });
    deliver();
    EXPECT_EQ(texts, QStringList{u"from afar"_s});
    EXPECT_EQ(seenOn, QThread::currentThread());
}

TEST_F(MacAppleSpeechPreviewTest, passesContextualStringsOnlyWhenThereAreAny)
{
    const auto plain = makePreview();
    // Checked before the second preview is made, since recognition() then refers to the newer
    // one's recognition.
    EXPECT_EQ(recognition().contextualStrings, std::nullopt);
    const auto steered = makePreview({u"Mirel"_s, u"Codex"_s});
    EXPECT_EQ(recognition().contextualStrings, (QStringList{u"Mirel"_s, u"Codex"_s}));
}

TEST_F(MacAppleSpeechPreviewTest, aFinalResultBeforeTheWaitAnswersAtOnce)
{
    const auto preview = makePreview();
    recognition().send(u"open the file"_s, true);
    // Delivering here puts the final result in the preview before the wait begins, which is why
    // awaitFinal() has no need to sleep on the clock.
    deliver();
    const FinalText result = runTask([&]() -> QCoro::Task<FinalText> {
        const TurnProbe probe;
        FinalText text = co_await preview->awaitFinal(0.8);
        EXPECT_FALSE(probe.turned());
        co_return text;
    });
    expectFinal(result, {u"open the file"_s, true});
    EXPECT_EQ(clock.sleeping(), 0);  // no time-out was started
}

TEST_F(MacAppleSpeechPreviewTest, aFinalResultWithinTheLimitEndsTheWait)
{
    const auto preview = makePreview();
    const FinalText result = runTask([&]() -> QCoro::Task<FinalText> {
        // A QCoro task starts running when called, so the wait is already under way before the
        // clock moves. The clock stops at 0.5 s, short of the 0.8 s limit, leaving the final
        // result to end the wait.
        QCoro::Task<FinalText> waiting = preview->awaitFinal(0.8);
        co_await clock.advance(duration<double>(0.5));
        recognition().send(u"run the tests"_s, true);
        FinalText text = co_await std::move(waiting);
        // Gives the ended time-out a turn of its own to leave the clock before the sleepers are
        // counted.
        co_await yieldNow();
        EXPECT_EQ(clock.sleeping(), 0);  // the time-out ended with the wait
        co_return text;
    });
    expectFinal(result, {u"run the tests"_s, true});
}

TEST_F(MacAppleSpeechPreviewTest, theTimeLimitSettlesOnTheLatestTextAndStopsRecognising)
{
    const auto preview = makePreview();
    recognition().send(u"half a"_s);
    deliver();
    const FinalText result = runTask([&]() -> QCoro::Task<FinalText> {
        QCoro::Task<FinalText> waiting = preview->awaitFinal(0.8);
        // The two advances straddle the 0.8 s limit: at 0.79 s recognition must still run, and at
        // 0.81 s it must have been cancelled.
        co_await clock.advance(duration<double>(0.79));
        EXPECT_FALSE(recognition().cancelled());
        co_await clock.advance(duration<double>(0.02));
        co_return co_await std::move(waiting);
    });
    expectFinal(result, {u"half a"_s, false});
    EXPECT_TRUE(recognition().cancelled());
}

TEST_F(MacAppleSpeechPreviewTest, anErrorSettlesWithTheLatestText)
{
    for (const bool withText : {false, true}) {
        SCOPED_TRACE(withText ? "afterAPartial" : "withoutAnyResult");
        const auto preview = makePreview();
        if (withText)
            recognition().send(u"almost"_s);
        // The failure is delivered before anyone waits, so the later awaitFinal() has to answer
        // from what was settled. With no partial result that is an empty text, not final.
        recognition().fail();
        deliver();
        expectFinal(runTask(preview->awaitFinal(0.8)), {withText ? u"almost"_s : QString(), false});
    }
}

TEST_F(MacAppleSpeechPreviewTest, twoWaitersGetTheSamePair)
{
    const auto preview = makePreview();
    const auto both = runTask([&]() -> QCoro::Task<std::pair<FinalText, FinalText>> {
        // Both waits start before the result is sent, so a single settling must answer two pending
        // waiters. The second keeps its answer until it is awaited.
        QCoro::Task<FinalText> first = preview->awaitFinal(0.8);
        QCoro::Task<FinalText> second = preview->awaitFinal(0.8);
        recognition().send(u"both of us"_s, true);
        FinalText a = co_await std::move(first);
        FinalText b = co_await std::move(second);
        co_return std::pair(a, b);
    });
    expectFinal(both.first, {u"both of us"_s, true});
    expectFinal(both.second, {u"both of us"_s, true});
}

TEST_F(MacAppleSpeechPreviewTest, cancellingAnswersTheWaiterAndDropsLaterResults)
{
    const auto preview = makePreview();
    recognition().send(u"so far"_s);
    deliver();
    const FinalText result = runTask([&]() -> QCoro::Task<FinalText> {
        QCoro::Task<FinalText> waiting = preview->awaitFinal(0.8);
        preview->cancel();
        // Sent after cancel() while the waiter is still pending: neither its answer nor
        // latestText() may pick this up. The deliver() further down gives a queued result its
        // chance to do harm before the texts are compared.
        recognition().sendLate(u"too late"_s);
        co_return co_await std::move(waiting);
    });
    expectFinal(result, {u"so far"_s, false});
    deliver();
    EXPECT_EQ(preview->latestText(), u"so far"_s);
    EXPECT_EQ(texts, QStringList{u"so far"_s});
    EXPECT_TRUE(recognition().cancelled());
    EXPECT_TRUE(recognition().audioEnded());
}

TEST_F(MacAppleSpeechPreviewTest, aSettledTextNeverChanges)
{
    const auto preview = makePreview();
    recognition().send(u"first"_s, true);
    // Both finals are queued before either is delivered. The first fixes the pair for
    // awaitFinal(), while latestText() moves on to the second.
    recognition().send(u"second"_s, true);
    deliver();
    EXPECT_EQ(preview->latestText(), u"second"_s);  // the same recognition still reports
    expectFinal(runTask(preview->awaitFinal(0.8)), {u"first"_s, true});
}

TEST_F(MacAppleSpeechPreviewTest, aPreviewThatGoesAwayAnswersItsWaiter)
{
    auto preview = makePreview();
    recognition().send(u"last words"_s);
    deliver();
    const FinalText result = runTask([&]() -> QCoro::Task<FinalText> {
        QCoro::Task<FinalText> waiting = preview->awaitFinal(0.8);
        // Destroys the preview while its own wait is suspended. The waiter must be given the last
        // text as the preview goes, since nothing can be read from it afterwards.
        preview.reset();
        co_return co_await std::move(waiting);
    });
    expectFinal(result, {u"last words"_s, false});
    EXPECT_TRUE(recognition().cancelled());
}

}  // namespace
