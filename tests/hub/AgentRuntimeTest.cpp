/*
 * Checks three readings of an agent's runtime text: the family it belongs to, its display name and
 * its short label. They differ in how strictly they match and in what they return for blank text,
 * so each has its own cases.
 */
#include "hub/AgentRuntime.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AgentRuntime, kindsAreTriedInOrderOnTheTrimmedLowerCasedText)
{
    using Kind = AgentRuntimeKind;
    struct Case {
        const char* name;
        std::optional<QString> runtime;
        Kind expected;
    };
    // "claude-codex" contains both words, so it shows that claude is tried first. "my-ollama"
    // matches inside the text, but local needs to be the whole text or be followed by a space:
    // "localhost" and "local\n" are both other.
    const Case cases[] = {
        {"absent", std::nullopt, Kind::empty},
        {"blank", u" \t "_s, Kind::empty},
        {"claude", u"Claude Code"_s, Kind::claude},
        {"claudeBeforeCodex", u"claude-codex"_s, Kind::claude},
        {"codex", u"codex-cli"_s, Kind::codex},
        {"antigravity", u"Antigravity"_s, Kind::antigravity},
        {"gemini", u"Gemini CLI"_s, Kind::antigravity},
        {"localTrimmedAndLowered", u" Local Model "_s, Kind::local},
        {"localInCapitals", u"LOCAL"_s, Kind::local},
        {"ollama", u"my-ollama"_s, Kind::local},
        {"localWithoutSpace", u"localhost"_s, Kind::other},
        {"lineBreaksAreNotTrimmed", u"local\n"_s, Kind::other},
        {"other", u"aider"_s, Kind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agentRuntimeKind(c.runtime), c.expected);
    }
}

// Unlike the kinds, these names are case-sensitive: "Local" is returned as it came. Empty text
// stays empty and does not become absent.
TEST(AgentRuntime, displayNamesOnlyForExactWords)
{
    EXPECT_EQ(agentRuntimeDisplayName(std::nullopt), std::nullopt);
    EXPECT_EQ(agentRuntimeDisplayName(u"local"_s), u"Local chat"_s);
    EXPECT_EQ(agentRuntimeDisplayName(u"\tlocal "_s), u"Local chat"_s);
    EXPECT_EQ(agentRuntimeDisplayName(u"Local"_s), u"Local"_s);
    EXPECT_EQ(agentRuntimeDisplayName(u"antigravity"_s), u"Antigravity"_s);
    EXPECT_EQ(agentRuntimeDisplayName(u" Claude Code "_s), u"Claude Code"_s);
    EXPECT_EQ(agentRuntimeDisplayName(u""_s), u""_s);
}

TEST(AgentRuntime, labelsAreShortFamilyNamesElseCleanedDisplayNames)
{
    struct Case {
        const char* name;
        std::optional<QString> agent;
        std::optional<QString> label;
    };
    const QString long300(300, u'x');
    // Gemini shares the antigravity kind but keeps its own name as a label. For other agents the
    // control character and the zero-width space are dropped, and 300 characters are cut to 256.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"claudeFamily", u" claude-code "_s, u"Claude"_s},
        {"codexFamily", u"Codex CLI"_s, u"Codex"_s},
        {"local", u"local"_s, u"Local chat"_s},
        {"antigravity", u"antigravity"_s, u"Antigravity"_s},
        {"geminiKeepsItsName", u"gemini"_s, u"gemini"_s},
        {"otherCleaned", u"ai\u0007der\u200B"_s, u"aider"_s},
        {"otherCut", long300, QString(256, u'x')},
        {"blankIsEmptyNotAbsent", u" "_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agentRuntimeLabel(c.agent), c.label);
    }
}
