#include "threads/ThreadSearch.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

SessionCard card(const QString& thread, const QString& label = u"Label"_s)
{
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = thread;
    card.label = label;
    return card;
}

TEST(ThreadSearchTest, foldingLowersCaseDropsDiacriticsAndJoinsSeparators)
{
    struct Case {
        const char* name;
        QString text;
        QString folded;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"onlySeparators", u" \t\n  "_s, QString()},
        {"caseAndRuns", u"  Fix\t\tThe \n Build  "_s, u"fix the build"_s},
        {"precomposedAccent", u"CAF\u00C9 R\u00E9sum\u00E9"_s, u"cafe resume"_s},
        {"decomposedAccent", u"Cafe\u0301"_s, u"cafe"_s},
        {"otherWhiteSpaceStays", u"a\u00A0b\rc"_s, u"a\u00A0b\rc"_s},
        {"carriageReturnLineFeedIsNoSeparator", u"a\r\nb c"_s, u"a\r\nb c"_s},
        {"beyondTheBasicPlane", u"\U0001D400 Stra\u00DFe"_s, u"\U0001D400 stra\u00DFe"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldedSearchText(c.text), c.folded);
    }
}

TEST(ThreadSearchTest, aQueryMatchesAnyOfTheFiveTextsAsAPhrase)
{
    SessionCard named = card(u"t-77"_s);
    named.name = u"  R\u00E9sum\u00E9 Parser "_s;
    named.agent = u"local"_s;
    named.machine = u"Mac Mini"_s;
    struct Case {
        const char* name;
        QString query;
        bool matches;
    };
    const Case cases[] = {
        {"nameInCapitalsWithAccentAndTwoSpaces", u"R\u00C9SUM\u00C9  parser"_s, true},
        {"nameWordsSwapped", u"parser resume"_s, false},
        {"caption", u"local chat \u00B7 mac"_s, true},
        {"agentOnMachine", u"chat on mac mini"_s, true},
        {"origin", u"STUDIO"_s, true},
        {"thread", u"t-77"_s, true},
        {"labelIsNotSearchedBesideAName", u"label"_s, false},
        {"nothing", u"zebra"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(threadMatchesQuery(named, foldedSearchText(c.query)), c.matches);
    }
}

TEST(ThreadSearchTest, theIndexFoldsACardAgainWhenItsTextsChange)
{
    ThreadSearchIndex index;
    SessionCard changing = card(u"t1"_s, u"Alpha"_s);
    EXPECT_TRUE(index.matches(changing, u"alpha"_s));
    changing.name = u"Beta"_s;
    EXPECT_FALSE(index.matches(changing, u"alpha"_s));
    EXPECT_TRUE(index.matches(changing, u"beta"_s));
    changing.machine = u"Gamma"_s;
    EXPECT_TRUE(index.matches(changing, u"gamma"_s));
    changing.agent = u"claude"_s;
    EXPECT_TRUE(index.matches(changing, u"claude on gamma"_s));
    EXPECT_FALSE(index.matches(card(u"t2"_s, u"Alpha"_s), u"beta"_s));  // another thread, its own texts
}

TEST(ThreadSearchTest, agentThreadsHaveAParentOrAnAgentThreadId)
{
    struct Case {
        const char* name;
        QString thread;
        std::optional<QString> parent;
        bool agent;
    };
    const Case cases[] = {
        {"plain", u"abc"_s, std::nullopt, false},
        {"delegated", u"thread:delegated-task:1"_s, std::nullopt, true},
        {"subagentBehindOneZ5", u"z5:thread:subagent:1"_s, std::nullopt, true},
        {"twoZ5Prefixes", u"z5:z5:thread:subagent:1"_s, std::nullopt, false},
        {"parent", u"abc"_s, u"p"_s, true},
        {"emptyParent", u"abc"_s, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard each = card(c.thread);
        each.parent = c.parent;
        EXPECT_EQ(isAgentThread(each), c.agent);
    }
}

}  // namespace
