/*
 * Checks the path of fetched thread rows to the history list. historyCard() turns a row and its
 * machine into a card, sortByHistoryOrder() puts cards in order, and mergedDisplayRows() lays the
 * live cards over the fetched ones. Times are passed in relative to one fixed moment, so ages and
 * order do not depend on when the tests run.
 */
#include "threads/ThreadHistoryRows.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Whole seconds are exact in a double, so ages such as Now - (Now - 60) = 60 can be compared for
// equality.
constexpr double Now = 1'700'000'000;

ThreadsPage::Row row(const QString& thread, const QString& title, double at = Now - 60)
{
    ThreadsPage::Row row;
    row.thread = thread;
    row.title = title;
    row.project = u"p"_s;
    row.agent = u"codex"_s;
    row.model = u"gpt"_s;
    row.at = at;
    return row;
}

// With both times unset the card counts as undated. The label repeats the thread id.
SessionCard card(const QString& origin, const QString& thread, std::optional<double> updatedAt = std::nullopt,
                 std::optional<double> ago = std::nullopt)
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = thread;
    card.updatedAt = updatedAt;
    card.ago = ago;
    return card;
}

QStringList threadsOf(const QList<SessionCard>& cards)
{
    QStringList threads;
    for (const SessionCard& each : cards)
        threads.append(each.thread);
    return threads;
}

TEST(ThreadHistoryRowsTest, historyCardsTakeTheRowCleanedAndTheMachineWhenKnown)
{
    // Unlike the title, the machine's name must reach the card unchanged, control character and
    // spaces included.
    MachineInfo machine;
    machine.origin = u"m"_s;
    machine.name = u" Studio\u0007 "_s;  // as the hub sent it
    machine.online = true;

    ThreadsPage::Row full = row(u"t1"_s, u"Fix\u200B the build"_s);
    full.phase = ThreadsPage::Row::Phase::working;
    full.archived = true;
    full.pinned = true;
    full.parent = u"t0"_s;
    const SessionCard fromFull = historyCard(full, u"m"_s, machine, Now);
    EXPECT_EQ(fromFull.origin, u"m"_s);
    EXPECT_EQ(fromFull.label, u"Fix the build"_s);
    EXPECT_EQ(fromFull.name, u"Fix the build"_s);
    EXPECT_EQ(fromFull.agent, u"codex"_s);
    EXPECT_EQ(fromFull.model, u"gpt"_s);
    EXPECT_EQ(fromFull.machine, u" Studio\u0007 "_s);
    EXPECT_EQ(fromFull.online, true);
    EXPECT_EQ(fromFull.ago, 60);
    EXPECT_EQ(fromFull.updatedAt, Now - 60);
    EXPECT_EQ(fromFull.status, u"running"_s);
    EXPECT_TRUE(fromFull.readable);
    EXPECT_TRUE(fromFull.archived);
    EXPECT_TRUE(fromFull.pinned);
    EXPECT_EQ(fromFull.parent, u"t0"_s);
    // Both stay unset in a card made from a history row.
    EXPECT_FALSE(fromFull.route || fromFull.last);

    // An empty title makes the cleaned thread id the label, while the name is set but empty. Empty
    // model and parent become unset instead, and without a machine so do `machine` and `online`.
    ThreadsPage::Row bare = row(u"t\u00072"_s, QString(), Now + 30);
    bare.model = QString();
    bare.parent = QString();
    const SessionCard fromBare = historyCard(bare, u"m"_s, std::nullopt, Now);
    EXPECT_EQ(fromBare.label, u"t2"_s);
    EXPECT_EQ(fromBare.name, QString());
    EXPECT_EQ(fromBare.model, std::nullopt);
    EXPECT_EQ(fromBare.machine, std::nullopt);
    EXPECT_EQ(fromBare.online, std::nullopt);
    // The row lies 30 seconds ahead, and the age of -30 is raised to 0.
    EXPECT_EQ(fromBare.ago, 0);  // a time in the future
    EXPECT_EQ(fromBare.status, u"idle"_s);
    EXPECT_EQ(fromBare.parent, std::nullopt);

    // Labels are cut at 256 characters, so 44 of these 300 are dropped.
    const QString longTitle = QString(300, u'x');
    EXPECT_EQ(historyCard(row(u"t3"_s, longTitle), u"m"_s, std::nullopt, Now).label, QString(256, u'x'));

    using Phase = ThreadsPage::Row::Phase;
    const std::pair<Phase, QString> statuses[] = {
        {Phase::working, u"running"_s}, {Phase::needs, u"needs"_s}, {Phase::finished, u"completed"_s}, {Phase::idle, u"idle"_s}};
    for (const auto& [phase, status] : statuses) {
        ThreadsPage::Row phased = row(u"t"_s, u"T"_s);
        phased.phase = phase;
        EXPECT_EQ(historyCard(phased, u"m"_s, std::nullopt, Now).status, status);
    }
}

TEST(ThreadHistoryRowsTest, historyOrderPutsTheLaterFirstThenTheSmallerKeyByScalar)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Every origin is "m", so equal times are decided by the thread id. The age of 10 becomes Now
    // - 10, far later than 500, and puts that card first. U+1F600 starts with the surrogate D83D
    // in UTF-16, so comparing code units would wrongly put it before U+FF21. NaN compares false
    // with everything and would upset the sort, so that card joins the undated ones at the end,
    // where "nanTime" precedes "undated".
    QList<SessionCard> cards{
        card(u"m"_s, u"undated"_s),
        card(u"m"_s, u"old"_s, 100),
        card(u"m"_s, u"byAgo"_s, std::nullopt, 10),  // now - 10
        card(u"m"_s, u"nanTime"_s, nan),             // counts as undated
        card(u"m"_s, u"\U0001F600"_s, 500),          // beyond the BMP: after U+FF21 by scalar
        card(u"m"_s, u"\uFF21"_s, 500),
        card(u"m"_s, u"e\u0301"_s, 200),  // canonically the same key as the next: their order stays
        card(u"m"_s, u"\u00E9"_s, 200),
    };
    sortByHistoryOrder(cards, Now);
    EXPECT_EQ(threadsOf(cards), (QStringList{u"byAgo"_s, u"\uFF21"_s, u"\U0001F600"_s, u"e\u0301"_s, u"\u00E9"_s,
                                             u"old"_s, u"nanTime"_s, u"undated"_s}));

    // Neither key comes before the other, so the two are equal for the sort, and only a stable one
    // keeps them in their input order.
    const HistorySortKey a = historySortKey(card(u"m"_s, u"e\u0301"_s, 1), Now);
    const HistorySortKey b = historySortKey(card(u"m"_s, u"\u00E9"_s, 1), Now);
    EXPECT_FALSE(historyOrder(a, b));
    EXPECT_FALSE(historyOrder(b, a));
}

TEST(ThreadHistoryRowsTest, displayRowsPutLiveCardsFirstMergedWithTheirRows)
{
    SessionCard fetchedA = card(u"m"_s, u"a"_s, 300);
    fetchedA.pinned = true;
    fetchedA.parent = u"p"_s;
    fetchedA.label = u"fetched"_s;
    const SessionCard fetchedB = card(u"m"_s, u"b"_s, 400);
    // A repeated row is shown once and the first one counts: with 50 instead of 400, "b" would
    // sort behind "c" at 100.
    const SessionCard repeatedB = card(u"m"_s, u"b"_s, 50);
    const QList<SessionCard> rows{fetchedA, fetchedB, repeatedB};

    // This live card has an age but no `updatedAt`, so the merge takes 300 from its fetched row.
    // Were the age of 1 used instead, "a" would come before "b" in the sorted list.
    SessionCard liveA = card(u"m"_s, u"a"_s);
    liveA.label = u"live"_s;
    liveA.ago = 1;
    const SessionCard liveOther = card(u"n"_s, u"c"_s, 100);
    const QList<SessionCard> recents{liveOther, liveA};

    struct Case {
        const char* name;
        std::optional<QString> origin;
        bool archivedOnly;
        QStringList threads;
    };
    // Without an origin everything is sorted by time: 400, 300, 100. With origin "m" the live "a"
    // leads although "b" is newer, and "c" of machine "n" drops out. The archived list ignores
    // live cards altogether.
    const Case cases[] = {
        {"allMachinesSorted", std::nullopt, false, {u"b"_s, u"a"_s, u"c"_s}},
        {"machineKeepsHubOrderAndItsOwnLiveCards", u"m"_s, false, {u"a"_s, u"b"_s}},
        {"archivedShowsOnlyFetched", std::nullopt, true, {u"b"_s, u"a"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SessionCard> shown = mergedDisplayRows(rows, recents, c.origin, c.archivedOnly, Now);
        EXPECT_EQ(threadsOf(shown), c.threads);
        for (const SessionCard& each : shown) {
            if (each.thread == u"a"_s) {
                // The live label wins wherever live cards are merged, while time, pin and parent
                // come from the fetched row.
                EXPECT_EQ(each.label, c.archivedOnly ? u"fetched"_s : u"live"_s);
                EXPECT_EQ(each.updatedAt, 300);
                EXPECT_TRUE(each.pinned);
                EXPECT_EQ(each.parent, u"p"_s);
            }
        }
    }

    // The fetched row only fills gaps: a live card's own time and parent are kept over 300 and
    // "p". The filter on "m" puts the live card first, which the checks on first() rely on.
    SessionCard ownTime = liveA;
    ownTime.updatedAt = 999;
    ownTime.parent = u"own"_s;
    const QList<SessionCard> merged = mergedDisplayRows(rows, {ownTime}, u"m"_s, false, Now);
    EXPECT_EQ(merged.first().updatedAt, 999);
    EXPECT_EQ(merged.first().parent, u"own"_s);
}

}  // namespace
