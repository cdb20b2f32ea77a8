/*
 * Checks how a short list and a full list of speaker ids change when the hub reports which ids it
 * knows. One table drives it: a row gives the lists before, the hub's ids, up to two preferred ids
 * and the reset flag, then both lists expected after a single update. Ids are single letters, so a
 * whole list fits in a string such as "ceabd".
 */
#include "home/MacSpeakerOrder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Makes one id from each character, in order; an empty string gives an empty list, which the last
// row uses for "nothing left".
QStringList ids(const char* letters)
{
    QStringList made;
    for (const char* letter = letters; *letter; ++letter)
        made.append(QString(QLatin1Char(*letter)));
    return made;
}

TEST(MacSpeakerOrder, updatesKeepTheSeenPlacesAndThePreferredIdsOnTheShortList)
{
    struct Case {
        const char* name;
        MacSpeakerOrder before;
        const char* hubIDs;
        std::optional<QString> preferred;
        std::optional<QString> alsoPreferred;
        bool reset;
        const char* shortlist;
        const char* all;
    };
    // With both e and c preferred, abd becomes ace: e takes the place of d, c that of b, and a
    // stays.
    const Case cases[] = {
        {"resetPutsThePreferredFirst", {ids("ab"), ids("ab")}, "abcde", u"c"_s, u"e"_s, true, "cea", "ceabd"},
        {"anEmptyShortListAlwaysRebuilds", {{}, ids("edcba")}, "abcde", u"d"_s, std::nullopt, false, "dab", "dabce"},
        {"fewerThanThree", {}, "ab", std::nullopt, std::nullopt, false, "ab", "ab"},
        // d, the last entry not preferred, gives way in place; new ids join the end of all.
        {"aPreferredIdReplacesTheLastOtherEntry", {ids("abd"), ids("abd")}, "abcde", u"e"_s, std::nullopt, false,
         "abe", "abdce"},
        {"bothPreferredReplaceFromTheEnd", {ids("abd"), ids("abd")}, "abcde", u"e"_s, u"c"_s, false, "ace", "abdce"},
        {"aPreferredIdOnTheListStays", {ids("abc"), ids("abc")}, "abc", u"b"_s, u"a"_s, false, "abc", "abc"},
        {"aPreferredIdIsAppendedWhenThereIsRoom", {ids("ab"), ids("ab")}, "abc", u"c"_s, std::nullopt, false, "abc",
         "abc"},
        {"aGoneIdLeavesBothListsAndTheListFillsFromAll", {ids("abc"), ids("abcde")}, "acde", std::nullopt,
         std::nullopt, false, "acd", "acde"},
        {"aPreferredIdTheHubDoesNotKnowIsIgnored", {ids("abc"), ids("abc")}, "abc", u"z"_s, std::nullopt, false,
         "abc", "abc"},
        {"theSamePreferredIdCountsOnce", {}, "abcd", u"d"_s, u"d"_s, true, "dab", "dabc"},
        {"repeatsFromTheHubCountOnce", {}, "abab", std::nullopt, std::nullopt, true, "ab", "ab"},
        {"knownIdsKeepTheirPlaces", {ids("cab"), ids("cabd")}, "abcde", std::nullopt, std::nullopt, false, "cab",
         "cabde"},
        {"nothingLeft", {ids("ab"), ids("ab")}, "", u"a"_s, std::nullopt, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // update changes the order in place and the table is const, so each row works on a copy.
        MacSpeakerOrder order = c.before;
        order.update(ids(c.hubIDs), c.preferred, c.alsoPreferred, c.reset);
        EXPECT_EQ(order.shortlist, ids(c.shortlist));
        EXPECT_EQ(order.all, ids(c.all));
    }
}

}  // namespace
