/*
 * Checks how the list of recent lines is built from single events and from whole snapshots, how
 * long a line is held, and how a line or a thread id leads to one session card. The helpers fill
 * in only the fields a case needs, and results are mostly compared as lists of ids, so order and
 * membership are checked together. Both list functions hand back a new list, so a case with
 * several steps assigns the result to `recent` before the next one.
 */
#include "live/RecentLines.h"
#include "live/SessionLookup.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Passes the time on as unparsed text, so a case can give an offset, a fraction or a word that is
// no time at all.
Line line(const QString& id, const QString& at, std::optional<QString> group = std::nullopt)
{
    Line made;
    made.id = id;
    made.at = at;
    made.text = u"hello"_s;
    made.group = std::move(group);
    return made;
}

QStringList ids(const QList<Line>& lines)
{
    QStringList result;
    for (const Line& each : lines)
        result.append(each.id);
    return result;
}

TEST(RecentLines, aLineEventGoesFirstAndReplacesItsGroup)
{
    QList<Line> recent{line(u"b"_s, u"2026-01-01T10:00:02Z"_s, u"g"_s), line(u"a"_s, u"2026-01-01T10:00:01Z"_s)};
    // c shares group g with b, so b is dropped although its id differs; a has no group and stays.
    recent = RecentLines::withLine(recent, line(u"c"_s, u"2026-01-01T10:00:03Z"_s, u"g"_s));
    EXPECT_EQ(ids(recent), (QStringList{u"c"_s, u"a"_s}));
}

TEST(RecentLines, keepsTwentyOneLinesNotTwenty)
{
    QList<Line> recent;
    // Ids 0 to 21 make 22 insertions with one and the same time, so only insertion order can
    // decide what is cut: id 0 goes and id 1 ends up last.
    for (int i = 0; i < 22; ++i)
        recent = RecentLines::withLine(recent, line(QString::number(i), u"2026-01-01T10:00:00Z"_s));
    ASSERT_EQ(recent.size(), 21);
    EXPECT_EQ(recent.first().id, u"21"_s);
    EXPECT_EQ(recent.last().id, u"1"_s);
}

TEST(RecentLines, mergeSortsNewestFirstAndKeepsTheRecentCopyOnATie)
{
    Line kept = line(u"x"_s, u"2026-01-01T10:00:05Z"_s);
    kept.text = u"recent copy"_s;
    // Both copies of x carry 10:00:05, so only the text can show which one was kept. The list
    // starts oldest first, so the expected order also proves a real sort.
    const QList<Line> recent{line(u"old"_s, u"2026-01-01T10:00:00Z"_s), kept};
    Line snapshotCopy = kept;
    snapshotCopy.text = u"snapshot copy"_s;
    const QList<Line> merged =
        RecentLines::merged(recent, {line(u"new"_s, u"2026-01-01T10:00:09Z"_s), snapshotCopy});

    EXPECT_EQ(ids(merged), (QStringList{u"new"_s, u"x"_s, u"old"_s}));
    EXPECT_EQ(merged[1].text, u"recent copy"_s);
}

TEST(RecentLines, aNewerSnapshotCopyWins)
{
    Line snapshotCopy = line(u"x"_s, u"2026-01-01T10:00:06Z"_s);
    snapshotCopy.text = u"snapshot copy"_s;
    const QList<Line> merged = RecentLines::merged({line(u"x"_s, u"2026-01-01T10:00:05Z"_s)}, {snapshotCopy});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged.first().text, u"snapshot copy"_s);
}

// Text order would put "10:00:00.500Z" before "10:00:00Z" ('.' < 'Z') and "+02:00" times by their
// digits; the merge orders instants, so a later line is never ranked (and cut) as older.
TEST(RecentLines, mergeComparesTimesAsInstantsWhateverTheirForm)
{
    // 11:00:01+02:00 is 09:00:01Z, so it ranks below 10:00:00Z although its digits are larger. A
    // time that can't be parsed goes last instead of dropping its line.
    const QList<Line> merged = RecentLines::merged(
        {}, {line(u"plain"_s, u"2026-01-01T10:00:00Z"_s), line(u"fraction"_s, u"2026-01-01T10:00:00.500Z"_s),
             line(u"offset"_s, u"2026-01-01T11:00:01+02:00"_s), line(u"unreadable"_s, u"yesterday"_s)});
    EXPECT_EQ(ids(merged), (QStringList{u"fraction"_s, u"plain"_s, u"offset"_s, u"unreadable"_s}));
}

// A line the hub sends without a time is dated when it is decoded, so each snapshot would bring it
// back as the newest line.
TEST(RecentLines, aSnapshotLineWithoutATimeKeepsItsEarlierTime)
{
    // The assumed flag is what sets these copies apart: with a real time the newer snapshot copy
    // wins, with an assumed one the earlier time must stay.
    const auto undated = [](const QString& id, const QString& decodedAt) {
        Line made = line(id, decodedAt);
        made.atAssumed.assumed = true;
        return made;
    };
    QList<Line> recent = RecentLines::merged({}, {undated(u"quiet"_s, u"2026-01-01T10:00:00.000Z"_s)});
    recent = RecentLines::withLine(recent, line(u"spoken"_s, u"2026-01-01T10:00:05Z"_s));

    // This copy of quiet says 10:00:09, later than spoken at 10:00:05. Taking that time would move
    // quiet to the front; keeping 10:00:00 leaves it second.
    recent = RecentLines::merged(recent, {undated(u"quiet"_s, u"2026-01-01T10:00:09.000Z"_s)});
    EXPECT_EQ(ids(recent), (QStringList{u"spoken"_s, u"quiet"_s}));
    EXPECT_EQ(recent[1].at, u"2026-01-01T10:00:00.000Z"_s);

    // Another item without a time is new: it takes the time of its decoding.
    recent = RecentLines::merged(recent, {undated(u"fresh"_s, u"2026-01-01T10:00:10.000Z"_s)});
    EXPECT_EQ(ids(recent), (QStringList{u"fresh"_s, u"spoken"_s, u"quiet"_s}));
}

TEST(RecentLines, anEmptySnapshotListReordersEventLinesByTime)
{
    const QList<Line> recent{line(u"early"_s, u"2026-01-01T10:00:00Z"_s), line(u"late"_s, u"2026-01-01T10:00:01Z"_s)};
    EXPECT_EQ(ids(RecentLines::merged(recent, {})), (QStringList{u"late"_s, u"early"_s}));
}

// At 0.4 seconds a word, 10 words give 4 and 62 give 24.8. Two words would give 0.8 and are raised
// to 3, and 63 would give 25.2 and are cut to 25.
TEST(RecentLines, holdsALineByItsWords)
{
    struct Case {
        const char* name;
        QString text;
        double seconds;
    };
    // The separator is a no-break space followed by a newline, so the counts hold only if such a
    // run splits words once, not twice.
    const auto words = [](int count) { return QStringList(count, u"word"_s).join(u"\u00a0\n"_s); };
    const Case cases[] = {
        {"twoWords", words(2), 3},       {"tenWords", words(10), 4},    {"sixtyTwoWords", words(62), 24.8},
        {"sixtyThreeWords", words(63), 25}, {"onlySpaces", u"   "_s, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(RecentLines::holdSeconds(c.text), c.seconds);
    }
}

SessionCard card(const QString& origin, const QString& thread, bool usable = true)
{
    SessionCard made;
    made.origin = origin;
    made.thread = thread;
    // A card without a route can't be used for a session, even when its origin and thread match.
    if (usable)
        made.route = u"route"_s;
    return made;
}

Line threadLine(const QString& id, const QString& origin, const QString& thread)
{
    Line made = line(id, u"2026-01-01T10:00:00Z"_s);
    made.origin = origin;
    made.threadID = thread;
    return made;
}

TEST(SessionForRecentLine, theNewestLineNamingExactlyOneUsableCardDecides)
{
    SessionCard offline = card(u"mac"_s, u"t3"_s);
    offline.online = false;
    // Two cards share t1, t3 is offline, t4 has no route and the last id hides a zero-width space,
    // which leaves t2 as the one card that can be chosen.
    const QList<SessionCard> cards{card(u"mac"_s, u"t1"_s), card(u"mac"_s, u"t1"_s), card(u"mac"_s, u"t2"_s),
                                   offline, card(u"mac"_s, u"t4"_s, false), card(u"mac"_s, u"t\u200b5"_s)};
    const auto found = [&cards](const QList<Line>& lines) {
        const std::optional<SessionCard> session = sessionForRecentLine(lines, cards);
        return session ? session->thread : u"none"_s;
    };
    // All the lines have the same time, so their place in the list makes the first one the newest.
    // It names t1, which fits two cards, so the search moves on to t2 instead of guessing.
    EXPECT_EQ(found({threadLine(u"1"_s, u"mac"_s, u"t1"_s), threadLine(u"2"_s, u"mac"_s, u"t2"_s)}), u"t2"_s);
    EXPECT_EQ(found({threadLine(u"3"_s, u"mac"_s, u"t3"_s), threadLine(u"4"_s, u"mac"_s, u"t4"_s)}), u"none"_s);
    // The id equals that of a card exactly, yet an id with an invisible character in it is not
    // accepted.
    EXPECT_EQ(found({threadLine(u"5"_s, u"mac"_s, u"t\u200b5"_s)}), u"none"_s);
}

TEST(SessionLookup, findsTheCardOfAThreadWithOrWithoutItsOrigin)
{
    const QList<SessionCard> cards{card(u"mac"_s, u"t1"_s), card(u"pc"_s, u"t1"_s), card(u"pc"_s, u"t2"_s)};
    EXPECT_EQ(SessionLookup::card(u"pc"_s, u"t1"_s, cards, std::nullopt)->origin, u"pc"_s);
    EXPECT_FALSE(SessionLookup::card(u"phone"_s, u"t1"_s, cards, std::nullopt));
    EXPECT_EQ(SessionLookup::card(std::nullopt, u"t2"_s, cards, std::nullopt)->origin, u"pc"_s);
    // Without an origin t1 fits both mac and pc, so there is no answer; the last argument settles
    // such a tie, as the next line shows.
    EXPECT_FALSE(SessionLookup::card(std::nullopt, u"t1"_s, cards, std::nullopt));
    EXPECT_EQ(SessionLookup::card(std::nullopt, u"t1"_s, cards, u"mac"_s)->origin, u"mac"_s);
    EXPECT_FALSE(SessionLookup::card(u"mac"_s, std::nullopt, cards, std::nullopt));

    // pc/t2 is in both lists and counts once, so 3 + 2 cards give 4, and the card from the first
    // list keeps its place at index 2.
    const QList<SessionCard> merged = SessionLookup::merged(cards, {card(u"pc"_s, u"t2"_s, false), card(u"x"_s, u"t9"_s)});
    ASSERT_EQ(merged.size(), 4);
    EXPECT_TRUE(merged[2].route.has_value());  // the hub's own card wins
}

}  // namespace
