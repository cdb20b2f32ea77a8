#include "panelroot/MacThreadHeader.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

SessionCard card(const QString& origin, const QString& thread, const QString& label)
{
    SessionCard made;
    made.origin = origin;
    made.thread = thread;
    made.label = label;
    return made;
}

}  // namespace

TEST(MacThreadHeaderTexts, subtitleIsAgentAndMachineElseTheCleanedOrigin)
{
    struct Case {
        const char* name;
        std::optional<QString> agent;
        std::optional<QString> machine;
        QString origin;
        QString expected;
    };
    const QString longOrigin(300, u'o');
    const Case cases[] = {
        {"agentAndMachine", u"codex"_s, u" mini\t"_s, u"o"_s, u"Codex · mini"_s},
        {"agentOnly", u"claude"_s, std::nullopt, u"o"_s, u"Claude"_s},
        {"noAgentNoMachineGivesTheOrigin", std::nullopt, std::nullopt, u"mac\u200B-mini\n"_s, u"mac-mini "_s},
        {"unnamedAgentAndBlankMachineGiveTheOrigin", u"  "_s, u"  \t"_s, u"host"_s, u"host"_s},
        {"longOriginIsCut", std::nullopt, std::nullopt, longOrigin, QString(256, u'o')},
        {"emptyOriginLeavesNoSubtitle", std::nullopt, std::nullopt, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard shown = card(c.origin, u"t"_s, u"Title"_s);
        shown.agent = c.agent;
        shown.machine = c.machine;
        EXPECT_EQ(MacThreadHeaderTexts::subtitle(shown), c.expected);
    }
}

TEST(MacThreadHeaderTexts, lookAlikeTitlesGainTheirDisambiguatingSubtitle)
{
    const SessionCard first = card(u"mac"_s, u"thread-aaaaaaaa"_s, u"Fix the build"_s);
    const SessionCard second = card(u"mac"_s, u"thread-bbbbbbbb"_s, u"fix the build"_s);
    const SessionCard unique = card(u"mac"_s, u"thread-cccccccc"_s, u"Write the docs"_s);
    const QList<SessionCard> among{first, second, unique};
    EXPECT_TRUE(MacThreadHeaderTexts::title(first, among).startsWith(u"Fix the build · "_s));
    EXPECT_NE(MacThreadHeaderTexts::title(first, among), MacThreadHeaderTexts::title(second, among));
    EXPECT_EQ(MacThreadHeaderTexts::title(unique, among), u"Write the docs"_s);
}

TEST(MacThreadHeaderTexts, questionsHelpSaysWhatWaits)
{
    EXPECT_EQ(MacThreadHeaderTexts::questionsHelp(true, 5), u"Question waiting on this thread"_s);
    EXPECT_EQ(MacThreadHeaderTexts::questionsHelp(false, 3), u"Questions (3 waiting)"_s);
    EXPECT_EQ(MacThreadHeaderTexts::questionsHelp(false, 0), u"Questions"_s);
}
