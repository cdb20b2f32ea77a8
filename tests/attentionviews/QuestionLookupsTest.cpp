/*
 * Tests the limit on how many lookups run at once. Each test card is a coroutine that asks for a
 * turn, notes its number in a shared order list once it has one, and holds the turn until its
 * notifier fires. The tests finish or cancel single cards and follow the counts of taken and
 * waiting turns to see who comes next.
 */
#include "attentionviews/detail/QuestionLookups.h"

#include "support/TaskRunner.h"
#include "platform/SignalWait.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A card's lookup: takes a turn, notes it holds one, and keeps it until told to finish.
struct Lookup {
    bool holding = false;
    bool cancelled = false;
    bool done = false;
    TaskNotifier finish;
    AsyncTask task;

    void start(QuestionLookups& lookups, QList<int>& order, int name)
    {
        // The lambda passes everything on as parameters, because a coroutine copies those into its
        // own frame, while captures live just as long as the lambda object.
        task = AsyncTask::start("lookup", [this, lookups = &lookups, &order, name](CancelToken token) {
            return run(this, lookups, &order, name, std::move(token));
        });
    }
    static QCoro::Task<> run(Lookup* lookup, QuestionLookups* lookups, QList<int>* order, int name, CancelToken token)
    {
        try {
            co_await lookups->take(token);
        } catch (const CancellationError&) {
            lookup->cancelled = true;
            co_return;
        }
        // Created after take() has succeeded, so a cancelled lookup has no turn to give back. It
        // releases the turn when the coroutine ends.
        const QuestionLookupTurn turn(lookups);
        lookup->holding = true;
        order->append(name);
        // Waits on a fresh token, so cancelling the task does not reach this wait.
        co_await SignalWait(&lookup->finish, &TaskNotifier::finished, CancelToken());
        lookup->holding = false;
        lookup->done = true;
    }
};

}  // namespace

TEST(QuestionLookups, onlyTheGivenNumberRunAtOnceInTheOrderAsked)
{
    QuestionLookups lookups(2);
    QList<int> order;
    std::array<Lookup, 5> cards;
    for (int i = 0; i < 5; ++i)
        cards[i].start(lookups, order, i);
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(lookups.taken(), 2);
    EXPECT_EQ(lookups.waiting(), 3);

    // Cards 0 and 1 hold the two turns. Finishing 1 hands its turn to 2, which leaves 3 and 4
    // waiting.
    Q_EMIT cards[1].finish.finished();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QList<int>{0, 1, 2}));
    EXPECT_EQ(lookups.taken(), 2) << "the turn passed straight on";

    cards[3].task.cancel();
    ASSERT_TRUE(waitUntil([&] { return cards[3].cancelled; }));
    EXPECT_EQ(lookups.waiting(), 1) << "a cancelled card stops waiting";
    Q_EMIT cards[0].finish.finished();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order.last(), 4) << "the turn skips the cancelled card";

    for (const int i : {2, 4})
        Q_EMIT cards[i].finish.finished();
    ASSERT_TRUE(waitUntil([&] { return cards[2].done && cards[4].done; }));
    EXPECT_EQ(lookups.taken(), 0);
    EXPECT_EQ(lookups.waiting(), 0);
}

// A turn handed to a card in the same moment its lookup is cancelled is not lost: it goes on to
// the next card.
TEST(QuestionLookups, aTurnHandedToACancelledCardPassesOn)
{
    QuestionLookups lookups(1);
    QList<int> order;
    std::array<Lookup, 3> cards;
    for (int i = 0; i < 3; ++i)
        cards[i].start(lookups, order, i);
    ASSERT_TRUE(waitUntil([&] { return order.size() == 1 && lookups.waiting() == 2; }));
    // Both in one turn of the event loop: the turn goes to card 1 as its wait is cancelled.
    Q_EMIT cards[0].finish.finished();
    cards[1].task.cancel();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2 || cards[1].cancelled; }));
    // With a single turn in all, losing it would leave card 2 waiting for good and this wait would
    // fail.
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order.last(), 2);
    Q_EMIT cards[2].finish.finished();
    ASSERT_TRUE(waitUntil([&] { return cards[2].done; }));
    EXPECT_EQ(lookups.taken(), 0);
}

TEST(QuestionLookups, aTokenCancelledBeforeAskingTakesNothing)
{
    QuestionLookups lookups(1);
    CancelToken token;
    token.cancel();
    // A turn is free here, so the exception comes from the token alone.
    EXPECT_THROW(runTask(lookups.take(token)), CancellationError);
    EXPECT_EQ(lookups.taken(), 0);
}
