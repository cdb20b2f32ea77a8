/*
 * Checks the title and detail that MacHeadingText::make chooses for a strip status, while label
 * and tone pass through unchanged. The title is looked for in the meter's session card, the
 * meter's own title, the line's card, the line's project and, while speaking, the line's text. The
 * detail is normally the status's own, but gives way to the voice and speaker when nothing is
 * said, and to a notice about a failed output change. A problem without a line keeps both of its
 * own texts.
 */
#include "speaker/MacHeadingText.h"

#include "speaker/HeadingFixture.h"

namespace {

using Tone = MacStripStatus::Tone;

class MacHeadingTextTest : public HeadingFixture {};

TEST_F(MacHeadingTextTest, titlesComeFromTheMetersThreadThenTheLine)
{
    MacHubModel& hubModel = started();
    // Two cards share the name "Same", which forces a subtitle from the thread id to tell them
    // apart. The last card has a thread but no name.
    const QList<SessionCard> cards{card(u"mac"_s, u"t1"_s, u"Fix the build"_s),
                                   card(u"mac"_s, u"thread-aaaa1111"_s, u"Same"_s),
                                   card(u"mac"_s, u"thread-bbbb2222"_s, u"Same"_s),
                                   card(u"far"_s, u"t9"_s, QString())};
    const auto metered = [](MacMeterMetadata metadata, std::optional<Line> spoken = std::nullopt,
                            Tone tone = Tone::speaking) {
        MacStripStatus made = status(tone);
        made.meterMetadata = std::move(metadata);
        made.line = std::move(spoken);
        return made;
    };
    const auto spoken = [](Line said, Tone tone = Tone::speaking) {
        MacStripStatus made = status(tone);
        made.line = std::move(said);
        return made;
    };
    // No card has the thread "gone", so the title has to come from the line itself. U+0007 is a
    // control character that must not reach the heading.
    Line withProject = line(u"mac"_s, u"gone"_s, u"the text\u0007"_s);
    // Both project and text are set here, and the project wins.
    withProject.project = u"corvane\u0007"_s;

    struct Case {
        const char* name;
        MacStripStatus status;
        QString title;
        QString detail;
    };
    // Each fallback case makes the source before it fail: an unknown thread, an empty card name or
    // metadata with only the opening flag. Where the meter has its own title, a line that does
    // match a card is given too, to prove that it isn't asked.
    const Case cases[] = {
        {"metersThread", metered({{}, {}, u"mac"_s, u"t1"_s, false}), u"Fix the build"_s, u"Status detail"_s},
        {"metersThreadWithItsSubtitle", metered({{}, {}, u"mac"_s, u"thread-bbbb2222"_s, false}),
         u"Same · bbbb2222"_s, u"Status detail"_s},
        {"metersOwnTitleTrimmedAndCleaned",
         metered({u" \nReport\u0007 \n"_s, {}, u"mac"_s, u"nowhere"_s, false}, line(u"mac"_s, u"t1"_s)),
         u"Report"_s, u"Status detail"_s},
        {"aCardWithoutANameGivesWayToTheMetersTitle",
         metered({u"Own"_s, {}, u"far"_s, u"t9"_s, false}), u"Own"_s, u"Status detail"_s},
        {"nothingFromTheMeterFallsToTheLine",
         metered({{}, u"claude"_s, u"mac"_s, u"nowhere"_s, false}, line(u"mac"_s, u"t1"_s)), u"Fix the build"_s,
         u"Status detail"_s},
        {"onlyTheOpeningFlagFindsNoCard", metered({{}, {}, {}, {}, true}, line(u"mac"_s, u"t1"_s)),
         u"Fix the build"_s, u"Status detail"_s},
        {"linesThreadWithoutAnOrigin", spoken(line(std::nullopt, u"t1"_s)), u"Fix the build"_s, u"Status detail"_s},
        {"linesProjectCleaned", spoken(withProject), u"corvane"_s, u"Status detail"_s},
        {"speakingLinesText", spoken(line(u"mac"_s, u"gone"_s, u"the text\u0007"_s)), u"the text"_s,
         u"Status detail"_s},
        {"otherTonesShowNoLineText", spoken(line(u"mac"_s, u"gone"_s), Tone::normal), QString(), u"Status detail"_s},
        {"problemWithoutALineKeepsItsOwnTexts", status(Tone::problem), u"Status title"_s, u"Status detail"_s},
        {"noLineNamesVoiceAndSpeaker", status(Tone::normal), QString(), u"Ada · Studio"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacHeadingText text = MacHeadingText::make(c.status, hubModel, {}, cards);
        EXPECT_EQ(text.label, c.status.label);
        EXPECT_EQ(text.tone, c.status.tone);
        EXPECT_EQ(text.title, c.title);
        EXPECT_EQ(text.detail, c.detail);
    }
}

TEST_F(MacHeadingTextTest, withoutAListTheExtraCardsAreMergedIntoTheHubs)
{
    MacHubModel& hubModel = started();
    MacStripStatus spoken = status();
    spoken.line = line(u"mac"_s, u"t2"_s);
    // The hub has no card for t2, so the fixture's default line text, "spoken", is the title.
    EXPECT_EQ(MacHeadingText::make(spoken, hubModel, {}, std::nullopt).title, u"spoken"_s);
    // The second card has the same origin and thread as one of the hub's, and the hub's must win.
    const QList<SessionCard> extra{card(u"mac"_s, u"t2"_s, u"Extra"_s), card(u"mac"_s, u"t1"_s, u"Shadowed"_s)};
    EXPECT_EQ(MacHeadingText::make(spoken, hubModel, extra, std::nullopt).title, u"Extra"_s);
    spoken.line = line(u"mac"_s, u"t1"_s);
    EXPECT_EQ(MacHeadingText::make(spoken, hubModel, extra, std::nullopt).title, u"Fix the build"_s);
    // A given list is used as it is.
    EXPECT_EQ(MacHeadingText::make(spoken, hubModel, extra, QList<SessionCard>()).title, u"spoken"_s);
}

TEST_F(MacHeadingTextTest, theOutputNoticeTakesTheDetailExceptForAProblem)
{
    MacHubModel& hubModel = started();
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::error(403, u"refused"_s, u"refused"_s));
    runTask(hubModel.setMuted(true));
    // Without this notice in place the checks below would compare ordinary details, so the test
    // stops here if it is missing.
    ASSERT_EQ(MacStripStatus::outputNotice(hubModel), u"Couldn’t change mute."_s);

    // The empty braces at the end stand for no list at all, not for an empty one, so the hub's
    // cards are used.
    EXPECT_EQ(MacHeadingText::make(status(Tone::normal), hubModel, {}, {}).detail, u"Couldn’t change mute."_s);
    MacStripStatus spoken = status();
    spoken.line = line(u"mac"_s, u"t1"_s);
    EXPECT_EQ(MacHeadingText::make(spoken, hubModel, {}, {}).detail, u"Couldn’t change mute."_s);
    // The notice is still set at this point; the tone alone keeps it out.
    const MacHeadingText problem = MacHeadingText::make(status(Tone::problem), hubModel, {}, {});
    EXPECT_EQ(problem.title, u"Status title"_s);
    EXPECT_EQ(problem.detail, u"Status detail"_s);
}

TEST_F(MacHeadingTextTest, withoutAStateTheIdentityIsTheVoiceAlone)
{
    // This model has not been started and knows no speaker, so the detail has no second part and
    // no dot.
    MacHubModel& hubModel = makeModel();
    EXPECT_EQ(MacHeadingText::make(status(Tone::normal), hubModel, {}, {}).detail, u"Mirel"_s);

    MacHubModel& paired = started();
    // The muted tone without a line names voice and speaker just as the normal tone does.
    EXPECT_EQ(MacHeadingText::make(status(Tone::muted), paired, {}, {}).detail, u"Ada · Studio"_s);
}

}  // namespace
