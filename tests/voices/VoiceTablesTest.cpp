/*
 * Checks the rules that decide whether voices may be edited, which speech languages are offered,
 * and how agent keys and language codes are worded for display. Each test walks a table whose rows
 * hold inputs and the full expected result. The row's name goes into the trace, so a failure tells
 * which row broke.
 */
#include "voices/VoiceDisplayNames.h"
#include "voices/VoiceEditAccess.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The optionals keep a hub that said nothing apart from one that answered false or sent a list;
// other fields stay at their defaults.
HubState stateWith(std::optional<bool> desktop, std::optional<QStringList> installed)
{
    HubState state;
    state.desktop_voice_settings = desktop;
    state.installed_languages = std::move(installed);
    return state;
}

TEST(VoiceEditAccessTest, editingNeedsAReachableHubThatAllowsItAndOffersTheSupportedLanguagesInOrder)
{
    struct Case {
        const char* name;
        std::optional<HubState> state;
        bool reachable;
        bool writeDenied;
        VoiceEditAccess access;
    };
    // The order is mixed on purpose. Taken through the supported order en, es, zh, ja, this list
    // gives en, ja; fr is dropped because it is not supported. In caseMatters, "EN" does not match
    // "en", which leaves es, zh.
    const QStringList installed{u"ja"_s, u"en"_s, u"fr"_s};
    const Case cases[] = {
        {"allowed", stateWith(true, installed), true, false, {true, {u"en"_s, u"ja"_s}}},
        {"noLanguagesListed", stateWith(true, std::nullopt), true, false, {true, {}}},
        {"unreachable", stateWith(true, installed), false, false, {}},
        {"noState", std::nullopt, true, false, {}},
        {"desktopSettingsOff", stateWith(false, installed), true, false, {}},
        {"desktopSettingsUnknown", stateWith(std::nullopt, installed), true, false, {}},
        {"denied", stateWith(true, installed), true, true, {}},
        {"caseMatters", stateWith(true, QStringList{u"EN"_s, u"zh"_s, u"es"_s}), true, false, {true, {u"es"_s, u"zh"_s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(voiceEditAccess(c.state, c.reachable, c.writeDenied), c.access);
    }
    EXPECT_EQ(supportedSpeechLanguages(), (QStringList{u"en"_s, u"es"_s, u"zh"_s, u"ja"_s}));
}

TEST(VoiceDisplayNamesTest, agentKeysAndLanguageCodesAsShown)
{
    struct Case {
        const char* name;
        QString input;
        QString agent;
        QString language;
    };
    // The two functions clean differently. " claude" is trimmed but misses the name "Claude",
    // while " local\t" still becomes "Local chat". A language code keeps its outer spaces, turns
    // the tab into a space and loses U+0007 and U+200B, which the agent name keeps.
    const Case cases[] = {
        {"claude", u"claude"_s, u"Claude"_s, u"claude"_s},
        {"claudeWithLeadingSpace", u" claude"_s, u"claude"_s, u" claude"_s},
        {"codex", u"codex"_s, u"Codex"_s, u"codex"_s},
        {"codexCapitalised", u"Codex"_s, u"Codex"_s, u"Codex"_s},
        {"localTrimmed", u" local\t"_s, u"Local chat"_s, u" local "_s},
        {"antigravity", u"antigravity"_s, u"Antigravity"_s, u"antigravity"_s},
        {"otherTrimmed", u"\u00a0aider "_s, u"aider"_s, u"\u00a0aider "_s},
        {"english", u"en"_s, u"en"_s, u"English"_s},
        {"spanish", u"es"_s, u"es"_s, u"Spanish"_s},
        {"mandarin", u"zh"_s, u"zh"_s, u"Mandarin Chinese"_s},
        {"japanese", u"ja"_s, u"ja"_s, u"Japanese"_s},
        {"unknownCodeCleaned", u"fr\u0007\u200B"_s, u"fr\u0007\u200B"_s, u"fr"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(voiceAgentDisplayName(c.input), c.agent);
        EXPECT_EQ(languageName(c.input), c.language);
    }
    // An unknown code is cut at 256 characters, so 300 become 256.
    EXPECT_EQ(languageName(u"x"_s.repeated(300)), u"x"_s.repeated(256));
}

}  // namespace
