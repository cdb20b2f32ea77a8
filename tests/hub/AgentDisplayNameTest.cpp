/*
 * Checks through one table how an agent's raw name becomes the name shown, from absent and blank
 * input to known agents and unknown ones.
 */
#include "hub/AgentDisplayName.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AgentDisplayName, namesKnownAgentsAndCapitalisesOthers)
{
    struct Case {
        const char* name;
        std::optional<QString> agent;
        std::optional<QString> expected;
    };
    // Spaces and tabs are trimmed but line breaks are not, so "codex\n" misses the known names and
    // only gets its first letter raised. Known names match in any case: "GEMINI" becomes "Gemini",
    // while the unknown "GPT-5" keeps its capitals. Raising a letter can lengthen the text, as ß
    // becomes SS.
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"onlySpaces", u"   "_s, std::nullopt},
        {"onlyTab", u"\t"_s, std::nullopt},
        {"trimmedKnown", u" codex "_s, u"Codex"_s},
        {"upperKnown", u"CODEX"_s, u"Codex"_s},
        {"mixedLocalChat", u"Local Chat"_s, u"Local chat"_s},
        {"local", u"local"_s, u"Local chat"_s},
        {"antigravity", u"antigravity"_s, u"Antigravity"_s},
        {"claude", u"claude"_s, u"Claude"_s},
        {"upperGemini", u"GEMINI"_s, u"Gemini"_s},
        {"mixedCaseKept", u"GPT-5"_s, u"GPT-5"_s},
        {"capitalised", u"ollama"_s, u"Ollama"_s},
        {"capitalisedWithDigits", u"qwen2.5-coder"_s, u"Qwen2.5-coder"_s},
        {"shortId", u"o3"_s, u"O3"_s},
        {"digitFirst", u"7b-model"_s, u"7b-model"_s},
        {"lineBreakNotTrimmed", u"codex\n"_s, u"Codex\n"_s},
        {"fullUpperCaseMapping", u"ßeta"_s, u"SSeta"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agentDisplayName(c.agent), c.expected);
    }
}
