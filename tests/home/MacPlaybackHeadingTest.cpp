#include "home/MacPlaybackHeading.h"

#include "SpeakerFixture.h"

#include "home/MacTalkFace.h"
#include "home/MacVoiceWaveform.h"
#include "shell/MacInteractiveRegions.h"
#include "talk/MacPushToTalk.h"

#include <QLabel>

namespace {

using Tone = MacStripStatus::Tone;

class MacPlaybackHeadingTest : public SpeakerFixture {
protected:
    MacPlaybackHeading& heading(MacHubModel& hubModel)
    {
        view = new MacPlaybackHeading(hubModel, talk);
        host.layout()->addWidget(view);
        host.show();
        return *view;
    }

    // A recent line of the known thread desk/t1, so that the route line names it.
    void lineRoutedToTheThread(MacHubModel& hubModel)
    {
        knowTheThread();
        Line routed = threadLine(u"studio"_s);
        routed.id = u"routed"_s;
        hubModel.mergeRecent({routed});
    }

    static MacStripStatus status(Tone tone, const QString& label, const QString& title = {})
    {
        MacStripStatus made;
        made.tone = tone;
        made.label = label;
        made.title = title;
        return made;
    }

    static MacPlaybackHeading::Inputs given(MacStripStatus status, std::optional<QString> unavailable = std::nullopt)
    {
        MacPlaybackHeading::Inputs inputs;
        inputs.status = std::move(status);
        inputs.portraitVisible = true;
        inputs.talkUnavailable = std::move(unavailable);
        return inputs;
    }

    MacPushToTalk talk{defaults, clock, clock};
    MacPlaybackHeading* view = nullptr;
};

TEST_F(MacPlaybackHeadingTest, labelRowFollowsTheTone)
{
    MacHubModel& hubModel = paired();
    MacPlaybackHeading& shown = heading(hubModel);
    struct Case {
        const char* name;
        Tone tone;
        bool mutedSymbol;
        MacPaletteColour colour;
    };
    const Case cases[] = {
        {"normal", Tone::normal, false, MacPalette::ink},
        {"muted", Tone::muted, true, MacPalette::ink},
        {"problem", Tone::problem, false, MacPalette::warning},
        {"listening", Tone::listening, false, MacPalette::ink},
    };
    MacEnvironment::write<MacThemeKey>(&host, [] {
        MacTheme plain = MacTheme::defaultTheme();
        plain.accentColours = false;
        return plain;
    }());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.present(given(status(c.tone, u"Label"_s)));
        EXPECT_EQ(shown.labelText()->text(), u"Label"_s);
        EXPECT_EQ(shown.mutedSymbol()->isVisibleTo(&shown), c.mutedSymbol);
        EXPECT_EQ(shown.labelText()->palette().color(QPalette::WindowText),
                  MacControlEnvironment::of(&shown).colour(c.colour));
    }
    shown.present(given(status(Tone::normal, u"Label"_s, QString())));
    EXPECT_EQ(shown.titleText()->text(), u" "_s) << "an empty title keeps its row";
    EXPECT_EQ(shown.titleText()->height(), 22);
}

TEST_F(MacPlaybackHeadingTest, iconsGiveWayToTheDetailOnNoticesListeningAndProblems)
{
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::error(500, u"down"_s, u"down"_s));
    MacHubModel& hubModel = paired();
    knowTheThread();
    MacPlaybackHeading& shown = heading(hubModel);
    MacStripStatus speaking = status(Tone::speaking, u"Speaking"_s, u"Fix the build"_s);
    speaking.line = threadLine(u"studio"_s);
    speaking.detail = u"Detail"_s;
    shown.present(given(speaking));
    ASSERT_TRUE(shown.icons().modelBrand);
    EXPECT_TRUE(shown.iconsShown());
    EXPECT_TRUE(shown.iconRow()->isVisibleTo(&shown));
    EXPECT_FALSE(shown.detailText()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.waveform()->isSpeaking());

    MacStripStatus listening = speaking;
    listening.tone = Tone::listening;
    shown.present(given(listening));
    EXPECT_FALSE(shown.iconsShown());

    runTask(hubModel.setMuted(true));
    ASSERT_TRUE(hubModel.outputNotices().contains(MacHubModel::OutputControl::mute));
    shown.present(given(speaking));
    EXPECT_FALSE(shown.iconsShown()) << "a mute notice";
    EXPECT_TRUE(shown.detailText()->isVisibleTo(&shown));
}

TEST_F(MacPlaybackHeadingTest, theRouteLineNamesTheNewestLinesThreadUnlessItWouldRepeatOrCannotApply)
{
    MacHubModel& hubModel = paired();
    lineRoutedToTheThread(hubModel);
    MacPlaybackHeading& shown = heading(hubModel);
    shown.present(given(status(Tone::normal, u"Ready"_s)));
    EXPECT_EQ(shown.shownRouteLine(), u"To Claude · Fix the build"_s);
    EXPECT_TRUE(shown.routeText()->isVisibleTo(&shown));

    shown.present(given(status(Tone::normal, u"Ready"_s), u"Hub unavailable"_s));
    EXPECT_FALSE(shown.shownRouteLine()) << "talking unavailable";

    MacStripStatus same = status(Tone::speaking, u"Speaking"_s);
    same.line = threadLine(u"studio"_s);
    shown.present(given(same));
    EXPECT_FALSE(shown.shownRouteLine()) << "the heading already names that thread";

    shown.present(given(status(Tone::normal, u"Ready"_s)));
    panel.setPin(true);
    EXPECT_TRUE(shown.shownRouteLine());
    EXPECT_FALSE(shown.routeText()->isVisibleTo(&shown)) << "hidden while pinned";
}

TEST_F(MacPlaybackHeadingTest, theBigFaceShowsOnlyInThePortraitLayout)
{
    MacHubModel& hubModel = paired();
    MacPlaybackHeading& shown = heading(hubModel);
    shown.present(given(status(Tone::normal, u"Ready"_s)));
    EXPECT_TRUE(shown.face()->isVisibleTo(&shown));
    EXPECT_EQ(shown.face()->inputs().side, 80);
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(shown.face()));
    panel.setPin(true);
    EXPECT_FALSE(MacInteractiveRegions::isInteractive(shown.face())) << "pinned: clicks pass";
    for (const MacPanelLayout layout : {MacPanelLayout::textOnly, MacPanelLayout::pill}) {
        MacEnvironment::write<MacPanelLayoutKey>(&host, layout);
        EXPECT_FALSE(shown.face()->isVisibleTo(&shown));
    }
    shown.present(given(status(Tone::normal, u"Ready"_s), u"No available recipient"_s));
    EXPECT_FALSE(shown.face()->isEnabled());
}

}  // namespace
