/*
 * Checks two texts made from session cards: the subtitle that tells look-alike cards apart, and
 * the lines that name the target of a confirmation. The subtitle stays unset while no other card
 * in the list looks the same. Otherwise it is the tail of the thread id, or origin and full thread
 * id when the tails are equal too.
 */
#include "threads/SessionCardTexts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Optional arguments left out stay unset in the card. An unset name and a blank one both make the
// label the shown name.
SessionCard card(const QString& origin, const QString& thread, const QString& label, std::optional<QString> name = {},
                 std::optional<QString> agent = {}, std::optional<QString> machine = {})
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = label;
    card.name = std::move(name);
    card.agent = std::move(agent);
    card.machine = std::move(machine);
    return card;
}

TEST(SessionCardTextsTest, disambiguatingSubtitleTellsLookAlikesApart)
{
    const SessionCard mine = card(u"mac"_s, u"thread-aaaa1111"_s, u"Fix build"_s, {}, u"codex"_s, u"studio"_s);
    struct Case {
        const char* name;
        QList<SessionCard> among;
        std::optional<QString> expected;
    };
    // Cards look alike when shown name and machine match without regard to case, as "fix BUILD" on
    // "Studio" does. The machine name counts, not the origin: a card from "pc" on "studio" still
    // collides. The agent is the same in every row, so this table does not show whether it
    // matters.
    const Case cases[] = {
        {"onlyItself", {mine}, std::nullopt},
        {"noSameName", {mine, card(u"mac"_s, u"thread-bbbb2222"_s, u"Other"_s, {}, u"codex"_s, u"studio"_s)}, std::nullopt},
        {"differentMachine",
         {mine, card(u"mac"_s, u"thread-bbbb2222"_s, u"Fix build"_s, {}, u"codex"_s, u"laptop"_s)},
         std::nullopt},
        {"tailsDiffer",
         {mine, card(u"mac"_s, u"thread-bbbb2222"_s, u"fix BUILD"_s, {}, u"codex"_s, u"Studio"_s)},
         u"aaaa1111"_s},
        {"tailsEqual",
         {mine, card(u"pc"_s, u"other-aaaa1111"_s, u"Fix build"_s, {}, u"codex"_s, u"studio"_s)},
         u"mac/thread-aaaa1111"_s},
        {"trimmedNameMatchesLabel",
         {mine, card(u"mac"_s, u"thread-bbbb2222"_s, u"x"_s, u"  Fix build "_s, u"codex"_s, u"studio"_s)},
         u"aaaa1111"_s},
        {"labelsAreNotTrimmed",
         {mine, card(u"mac"_s, u"thread-bbbb2222"_s, u" Fix build"_s, {}, u"codex"_s, u"studio"_s)},
         std::nullopt},
        {"blankNameFallsBackToLabel",
         {mine, card(u"mac"_s, u"thread-bbbb2222"_s, u"Fix build"_s, u"   "_s, u"codex"_s, u"studio"_s)},
         u"aaaa1111"_s},
        {"sameThreadOtherOriginLooksAlike",
         {mine, card(u"pc"_s, u"thread-aaaa1111"_s, u"Fix build"_s, {}, u"codex"_s, u"studio"_s)},
         u"mac/thread-aaaa1111"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list includes the card itself, which must not count as its own look-alike.
        EXPECT_EQ(disambiguatingSubtitle(mine, c.among), c.expected);
    }
}

TEST(SessionCardTextsTest, aShortThreadIdIsItsOwnTail)
{
    // Agent and machine are unset on both cards, and two unset machines count as the same one.
    const SessionCard a = card(u"mac"_s, u"t1"_s, u"Same"_s);
    const SessionCard b = card(u"mac"_s, u"t2"_s, u"Same"_s);
    EXPECT_EQ(disambiguatingSubtitle(a, {a, b}), u"t1"_s);
}

TEST(SessionCardTextsTest, confirmationTargetListsMachineThreadNameAndCaption)
{
    EXPECT_EQ(confirmationTarget(card(u"mac"_s, u"t1"_s, u"Fix build"_s, {}, u"codex"_s, u"studio"_s)),
              u"Machine \u00B7 mac\nThread \u00B7 t1\nFix build\ncodex \u00B7 studio"_s);
    // The control character and the zero-width space are removed from the ids. With no label,
    // name, agent or machine, their lines are left out instead of staying blank.
    EXPECT_EQ(confirmationTarget(card(u"ma\u0001c"_s, u"t\u200B1"_s, QString())), u"Machine \u00B7 mac\nThread \u00B7 t1"_s);
}

}  // namespace
