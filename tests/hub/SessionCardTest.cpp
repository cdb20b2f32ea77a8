#include "hub/SessionCard.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

TEST(SessionCard, minimalCardTakesItsDefaults)
{
    const auto card = decoded<SessionCard>(R"({"origin": "m", "thread": "t"})");
    EXPECT_EQ(card.label, u"t"_s);
    EXPECT_TRUE(card.readable);
    EXPECT_FALSE(card.archived);
    EXPECT_FALSE(card.pinned);
    EXPECT_EQ(card.id(), u"m\u001Ft"_s);
    EXPECT_EQ(card.name, std::nullopt);
    EXPECT_EQ(card.updatedAt, std::nullopt);
}

TEST(SessionCard, strictKeysFailTheCard)
{
    expectFailurePaths<SessionCard>({
        {"originMissing", R"({"thread": "t"})", u"SessionCard.origin"_s},
        {"threadNull", R"({"origin": "m", "thread": null})", u"SessionCard.thread"_s},
        {"labelNumber", R"({"origin": "m", "thread": "t", "label": 3})", u"SessionCard.label"_s},
        {"agoText", R"({"origin": "m", "thread": "t", "ago": "5"})", u"SessionCard.ago"_s},
        {"onlineText", R"({"origin": "m", "thread": "t", "online": "yes"})", u"SessionCard.online"_s},
        {"routeNumber", R"({"origin": "m", "thread": "t", "route": 1})", u"SessionCard.route"_s},
        {"triedKeysNeverFail", R"({"origin": "m", "thread": "t", "model": 1, "readable": "no", "status": 2,
            "last": [], "archived": 1, "pinned": "y", "parent": 5, "updated_at": "x", "future": 1})", u"ok"_s},
    });
}

TEST(SessionCard, labelsFallBackAndTextsAreCleaned)
{
    const auto named = decoded<SessionCard>(R"({"origin": "m", "thread": "t", "name": "Fix\u200B bug\t1"})");
    EXPECT_EQ(named.name, u"Fix bug 1"_s);
    EXPECT_EQ(named.label, u"Fix bug 1"_s);
    const auto labelled = decoded<SessionCard>(R"({"origin": "m\u200B", "thread": "t", "name": "n",
        "label": "L\u0007", "last": "a\tb", "route": "r\u0007", "parent": ""})");
    EXPECT_EQ(labelled.label, u"L"_s);
    EXPECT_EQ(labelled.origin, u"m\u200B"_s);
    EXPECT_EQ(labelled.route, u"r\u0007"_s);
    EXPECT_EQ(labelled.last, u"a b"_s);
    EXPECT_EQ(labelled.parent, std::nullopt);

    const QByteArray longLast = R"({"origin": "m", "thread": "t", "last": ")" + QByteArray(300, 'x')
        + R"(", "status": ")" + QByteArray(300, 's') + "\"}";
    const auto card = SessionCard::decode(json(longLast.constData()));
    EXPECT_EQ(card.last->size(), 300);  // cleaned, not cut
    EXPECT_EQ(card.status->size(), 256);
}

TEST(SessionCard, updatedAtPrefersUpdatedAtThenAt)
{
    EXPECT_EQ(decoded<SessionCard>(R"({"origin": "m", "thread": "t", "updated_at": "x", "at": 1700})").updatedAt, 1700);
    EXPECT_EQ(decoded<SessionCard>(R"({"origin": "m", "thread": "t", "updated_at": 1800, "at": 1700})").updatedAt,
              1800);
    EXPECT_EQ(decoded<SessionCard>(R"({"origin": "m", "thread": "t", "at": "x"})").updatedAt, std::nullopt);
}

TEST(SessionCard, ageLabelCountsWholeUnits)
{
    struct Case {
        const char* name;
        std::optional<double> ago;
        std::optional<QString> label;
    };
    const Case cases[] = {
        {"justUnderMinute", 59.9, u"now"_s},   {"minute", 60, u"1m"_s},
        {"lastMinute", 3599, u"59m"_s},        {"hour", 3600, u"1h"_s},
        {"lastHour", 86399, u"23h"_s},         {"day", 86400, u"1d"_s},
        {"negative", -5, u"now"_s},            {"absent", std::nullopt, std::nullopt},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
        {"nan", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard card;
        card.ago = c.ago;
        EXPECT_EQ(card.ageLabel(), c.label);
    }
}

TEST(SessionCard, agentAndMachineLabels)
{
    SessionCard card;
    card.agent = u"local"_s;
    card.machine = u"  Studio  "_s;
    EXPECT_EQ(card.agentMachineCaption(), u"Local chat · Studio"_s);
    EXPECT_EQ(card.agentOnMachineLabel(), u"Local chat on Studio"_s);
    card.agent = u"   "_s;
    EXPECT_EQ(card.agentMachineCaption(), u"Studio"_s);
    EXPECT_EQ(card.agentOnMachineLabel(), u"Studio"_s);
    card.machine.reset();
    EXPECT_EQ(card.agentMachineCaption(), QString());
    EXPECT_EQ(card.agentOnMachineLabel(), std::nullopt);
}

TEST(SessionCard, displayNamePrefersTrimmedName)
{
    SessionCard card;
    card.label = u" label "_s;
    EXPECT_EQ(card.displayName(), u" label "_s);
    card.name = u"  \t"_s;
    EXPECT_EQ(card.displayName(), u" label "_s);
    card.name = u" Fix "_s;
    EXPECT_EQ(card.displayName(), u"Fix"_s);
}

TEST(SessionCard, listReplyAndHashing)
{
    const auto cards = SessionCard::decodeList(json(R"({"sessions": [{"origin": "m", "thread": "a"},
                                                                      {"origin": "m", "thread": "b"}]})"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_NE(qHash(cards[0]), qHash(cards[1]));
    EXPECT_EQ(qHash(cards[0]), qHash(decoded<SessionCard>(R"({"origin": "m", "thread": "a"})")));
    EXPECT_THROW(SessionCard::decodeList(json(R"({"sessions": [{"origin": "m"}]})")), DecodeError);
    EXPECT_THROW(SessionCard::decodeList(json(R"({})")), DecodeError);
}

namespace {

SessionCard lookAlike(const QString& origin, const QString& thread, const QString& label,
                      std::optional<QString> name = std::nullopt, std::optional<QString> machine = u"box"_s)
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = label;
    card.name = std::move(name);
    card.agent = u"codex"_s;
    card.machine = std::move(machine);
    return card;
}

}  // namespace

TEST(SessionCard, disambiguatingSubtitleTellsLookAlikesApart)
{
    const SessionCard card = lookAlike(u"m"_s, u"thread-aaaa1111"_s, u"Fix"_s);
    struct Case {
        const char* name;
        QList<SessionCard> among;
        std::optional<QString> subtitle;
    };
    const Case cases[] = {
        {"onlyItself", {card}, std::nullopt},
        {"emptyList", {}, std::nullopt},
        {"otherTitle", {card, lookAlike(u"m"_s, u"t2"_s, u"Other"_s)}, std::nullopt},
        {"sameThreadOtherOriginIsALookAlike", {lookAlike(u"n"_s, u"thread-aaaa1111"_s, u"Fix"_s)},
         u"m/thread-aaaa1111"_s},
        {"differentEndingsGiveTheTail", {card, lookAlike(u"m"_s, u"thread-bbbb2222"_s, u"fix"_s)}, u"aaaa1111"_s},
        {"sameEndingGivesOriginAndThread", {lookAlike(u"m"_s, u"other-aaaa1111"_s, u"Fix"_s)},
         u"m/thread-aaaa1111"_s},
        {"otherMachineIsNoLookAlike", {lookAlike(u"m"_s, u"t2"_s, u"Fix"_s, std::nullopt, u"laptop"_s)},
         std::nullopt},
        {"machineComparedIgnoringCase", {lookAlike(u"m"_s, u"t2"_s, u"Fix"_s, std::nullopt, u"BOX"_s)},
         u"aaaa1111"_s},
        {"trimmedNameCounts", {lookAlike(u"m"_s, u"t2"_s, u"Zzz"_s, u"  Fix "_s)}, u"aaaa1111"_s},
        {"blankNameFallsBackToLabel", {lookAlike(u"m"_s, u"t2"_s, u"Fix"_s, u"  "_s)}, u"aaaa1111"_s},
        {"labelIsNotTrimmed", {lookAlike(u"m"_s, u"t2"_s, u" Fix"_s)}, std::nullopt},
        {"innerSpacesDiffer", {lookAlike(u"m"_s, u"t2"_s, u"F ix"_s)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card.disambiguatingSubtitle(c.among), c.subtitle);
    }
}

TEST(SessionCard, disambiguatingSubtitleOfShortAndUncleanThreads)
{
    const SessionCard shortThread = lookAlike(u"m"_s, u"t1"_s, u"Fix"_s);
    EXPECT_EQ(shortThread.disambiguatingSubtitle({lookAlike(u"m"_s, u"t2"_s, u"Fix"_s)}), u"t1"_s);

    const SessionCard unclean = lookAlike(u"m\u0007"_s, u"x\u200Bt1"_s, u"Fix"_s);
    EXPECT_EQ(unclean.disambiguatingSubtitle({lookAlike(u"m"_s, u"t2"_s, u"Fix"_s)}), u"xt1"_s);
    EXPECT_EQ(unclean.disambiguatingSubtitle({lookAlike(u"m"_s, u"zx\u200Bt1"_s, u"Fix"_s)}), u"m/xt1"_s);
}

TEST(SessionCard, disambiguatingSubtitleComparesCanonicalForms)
{
    const SessionCard composed = lookAlike(u"m"_s, u"thread-\u00E91"_s, u"Caf\u00E9"_s);
    // The same name decomposed and in capitals is a look-alike; the tail is the last 8 characters.
    EXPECT_EQ(composed.disambiguatingSubtitle({lookAlike(u"m"_s, u"t2"_s, u"CAFE\u0301"_s)}), u"hread-\u00E91"_s);
    // A thread that ends in the same characters, decomposed, does not tell the two apart.
    EXPECT_EQ(composed.disambiguatingSubtitle({lookAlike(u"m"_s, u"xhread-e\u03011"_s, u"Caf\u00E9"_s)}),
              u"m/thread-\u00E91"_s);
}
