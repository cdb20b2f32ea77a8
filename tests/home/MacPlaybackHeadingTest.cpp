/*
 * Feeds a playback heading hand-made statuses and checks its label, title, detail, icons, route
 * line and big face. Tests build the view with heading() and pass a status through present(),
 * while pinning, layout, theme and low resource mode reach the view through the panel and the
 * environment. Several rows also depend on the hub model, which supplies threads, recent lines and
 * output notices. The fixture starts without motion, so a test that wants a transition first
 * writes false to MacLowResourceKey, then makes the change and moves the animation's time by hand.
 */
#include "home/MacPlaybackHeading.h"

#include "SpeakerFixture.h"

#include "design/MacTransition.h"
#include "home/MacTalkFace.h"
#include "home/MacVoiceWaveform.h"
#include "home/detail/HeadingParts.h"
#include "shell/MacInteractiveRegions.h"
#include "support/PaintFaults.h"
#include "talk/MacPushToTalk.h"

#include <QLabel>
#include <QVariantAnimation>

namespace {

using Tone = MacStripStatus::Tone;

class MacPlaybackHeadingTest : public SpeakerFixture {
protected:
    // Shows the heading without a status; a test calls present() itself. The host's layout takes
    // the view as a child, so the host owns it.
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
        // An id of its own keeps this line apart from other lines made by threadLine(), which a
        // test may present as the one being spoken.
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

    // Inputs for the portrait case. A `talkUnavailable` without a value means talking is possible;
    // a text in it is the reason why not. Tests that need another layout write it to the
    // environment and leave `portraitVisible` true.
    static MacPlaybackHeading::Inputs given(MacStripStatus status, std::optional<QString> unavailable = std::nullopt)
    {
        MacPlaybackHeading::Inputs inputs;
        inputs.status = std::move(status);
        inputs.portraitVisible = true;
        inputs.talkUnavailable = std::move(unavailable);
        return inputs;
    }

    // A heading speaking a thread's line, its icons shown, that turns to listening with motion on:
    // the icons start to give way to the detail.
    MacPlaybackHeading& iconsGivingWayToTheDetail(const QString& detail)
    {
        MacHubModel& hubModel = paired();
        knowTheThread();
        MacPlaybackHeading& shown = heading(hubModel);
        MacStripStatus speaking = status(Tone::speaking, u"Speaking"_s, u"Fix the build"_s);
        speaking.line = threadLine(u"studio"_s);
        speaking.detail = detail;
        // Presented while low resource mode is still on, so the icons stand fully shown before the
        // change that is to be animated.
        shown.present(given(speaking));
        // An ASSERT macro returns void and cannot be used in a function that returns a reference.
        // Callers therefore check HasFailure() before they go on.
        EXPECT_TRUE(shown.iconsShown());
        MacEnvironment::write<MacLowResourceKey>(&host, false);
        // A copy of the speaking status with another tone: line, title and detail stay the same,
        // so the tone alone sets off the change.
        MacStripStatus listening = speaking;
        listening.tone = Tone::listening;
        shown.present(given(listening));
        return shown;
    }

    // Runs a transition to its end on the animation's own clock.
    static void finish(MacTransition& transition)
    {
        // Reaching the full duration ends a running animation within this call, so what follows
        // from its end can be checked on the next line.
        transition.animation().setCurrentTime(transition.animation().duration());
    }

    MacPushToTalk talk{defaults, clock, clock};
    MacPlaybackHeading* view = nullptr;
};

TEST_F(MacPlaybackHeadingTest, labelRowFollowsTheTone)
{
    MacHubModel& hubModel = paired();
    MacPlaybackHeading& shown = heading(hubModel);
    struct Case {
        // One tone with what it should give: whether the muted symbol shows, and the palette entry
        // the label is drawn in.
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
    // With accent colours off, listening is expected in plain ink like the normal tone. The theme
    // has to be in place before the first status is presented.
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
        // The expected colour is resolved through the view's own environment, so the comparison
        // holds for whatever theme and appearance the host passes down.
        EXPECT_EQ(shown.labelText()->palette().color(QPalette::WindowText),
                  MacControlEnvironment::of(&shown).colour(c.colour));
    }
    shown.present(given(status(Tone::normal, u"Label"_s, QString())));
    // A single space holds the title row at 22 pixels, so the rows below do not move when a title
    // comes or goes.
    EXPECT_EQ(shown.titleText()->text(), u" "_s) << "an empty title keeps its row";
    EXPECT_EQ(shown.titleText()->height(), 22);
}

TEST_F(MacPlaybackHeadingTest, iconsGiveWayToTheDetailOnNoticesListeningAndProblems)
{
    // The failing reply is what later puts a mute notice into the model.
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::error(500, u"down"_s, u"down"_s));
    MacHubModel& hubModel = paired();
    knowTheThread();
    MacPlaybackHeading& shown = heading(hubModel);
    MacStripStatus speaking = status(Tone::speaking, u"Speaking"_s, u"Fix the build"_s);
    speaking.line = threadLine(u"studio"_s);
    speaking.detail = u"Detail"_s;
    shown.present(given(speaking));
    // The icons come from the thread that the line belongs to. Without a brand here there would be
    // nothing to show, and the later checks for hidden icons would pass for the wrong reason.
    ASSERT_TRUE(shown.icons().modelBrand);
    EXPECT_TRUE(shown.iconsShown());
    EXPECT_TRUE(shown.iconRow()->isVisibleTo(&shown));
    EXPECT_FALSE(shown.detailText()->isVisibleTo(&shown));
    EXPECT_TRUE(shown.waveform()->isSpeaking());

    MacStripStatus listening = speaking;
    listening.tone = Tone::listening;
    shown.present(given(listening));
    EXPECT_FALSE(shown.iconsShown());

    // The refused request leaves an output notice in the model. The notice is checked first,
    // because the rest of the test depends on it.
    runTask(hubModel.setMuted(true));
    ASSERT_TRUE(hubModel.outputNotices().contains(MacHubModel::OutputControl::mute));
    // The same speaking status that showed the icons above is presented again, so the notice is
    // the one thing left that can hide them.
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
    // The line is built from the thread of the newest recent line, its agent and its title, and
    // not from the status, which here names neither.
    EXPECT_EQ(shown.shownRouteLine(), u"To Claude · Fix the build"_s);
    EXPECT_TRUE(shown.routeText()->isVisibleTo(&shown));

    shown.present(given(status(Tone::normal, u"Ready"_s), u"Hub unavailable"_s));
    EXPECT_FALSE(shown.shownRouteLine()) << "talking unavailable";

    // This status carries a line of the very thread the route line would name, so the route line
    // has no value instead of repeating it.
    MacStripStatus same = status(Tone::speaking, u"Speaking"_s);
    same.line = threadLine(u"studio"_s);
    shown.present(given(same));
    EXPECT_FALSE(shown.shownRouteLine()) << "the heading already names that thread";

    shown.present(given(status(Tone::normal, u"Ready"_s)));
    panel.setPin(true);
    // Pinning hides the widget but keeps the value: shownRouteLine() still has a text while
    // routeText() is not visible. Code that wants to know what the user sees must ask the widget.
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
    // A pinned panel lets clicks through at the face, so the face must leave the interactive
    // regions as soon as the pin is set.
    EXPECT_FALSE(MacInteractiveRegions::isInteractive(shown.face())) << "pinned: clicks pass";
    for (const MacPanelLayout layout : {MacPanelLayout::textOnly, MacPanelLayout::pill}) {
        MacEnvironment::write<MacPanelLayoutKey>(&host, layout);
        EXPECT_FALSE(shown.face()->isVisibleTo(&shown));
    }
    shown.present(given(status(Tone::normal, u"Ready"_s), u"No available recipient"_s));
    // Enabled and visible are separate in Qt, so this can be checked although the loop above ended
    // in the pill layout with the face hidden.
    EXPECT_FALSE(shown.face()->isEnabled());
}

TEST_F(MacPlaybackHeadingTest, newTextsAndTonesCrossFadeOnlyOutsideLowResourceMode)
{
    MacHubModel& hubModel = paired();
    MacPlaybackHeading& shown = heading(hubModel);
    // Only a problem's status titles the heading by itself.
    shown.present(given(status(Tone::problem, u"Ready"_s, u"First"_s)));
    shown.present(given(status(Tone::problem, u"Waiting"_s, u"Second"_s)));
    // Both texts differ from the status before, so a fade would have started here if low resource
    // mode allowed one.
    EXPECT_EQ(shown.labelText()->crossFadeAnimation().state(), QAbstractAnimation::Stopped) << "low resource";
    EXPECT_EQ(shown.titleText()->crossFadeAnimation().state(), QAbstractAnimation::Stopped);

    MacEnvironment::write<MacLowResourceKey>(&host, false);
    MacStripStatus next = status(Tone::problem, u"Ready"_s, u"Third"_s);
    // The earlier statuses had no detail. Giving one now changes all three lines in a single
    // present(), and each of them has to start a fade.
    next.detail = u"Detail"_s;
    shown.present(given(next));
    for (HeadingLine* line : {shown.labelText(), shown.titleText(), shown.detailText()}) {
        SCOPED_TRACE(line->objectName().toStdString());
        QVariantAnimation& fade = line->crossFadeAnimation();
        ASSERT_EQ(fade.state(), QAbstractAnimation::Running);
        EXPECT_EQ(fade.duration(), 280);
        fade.setCurrentTime(140);
        // 140 of 280 ms is half the time, but the value runs through the standard curve, so the
        // expected number is the curve's value at 0.5 and not 0.5 itself.
        EXPECT_NEAR(line->crossFade(), MacMotion::standard().curve.valueForProgress(0.5), 1e-9);
        fade.setCurrentTime(280);
        EXPECT_EQ(line->crossFade(), 1.0);
    }
    EXPECT_EQ(shown.titleText()->text(), u"Third"_s);

    // The label stays "Ready" while the tone goes from problem to normal, so its colour goes from
    // warning to another. A line must compare colour as well as text when it decides whether to
    // fade.
    shown.present(given(status(Tone::normal, u"Ready"_s)));
    EXPECT_EQ(shown.labelText()->text(), u"Ready"_s);
    EXPECT_EQ(shown.labelText()->crossFadeAnimation().state(), QAbstractAnimation::Running)
        << "the same label in the tone's new colour";
}

TEST_F(MacPlaybackHeadingTest, iconsAndDetailTakeTurnsInTheirRow)
{
    // Returns with the icons' transition already under way and the detail not yet started.
    MacPlaybackHeading& shown = iconsGivingWayToTheDetail(u"Detail"_s);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(shown.iconsTransition().running());
    EXPECT_EQ(shown.iconsTransition().animation().duration(), 280);
    EXPECT_TRUE(shown.iconRow()->isVisibleTo(&shown)) << "the icons fade out in place";
    EXPECT_TRUE(shown.detailText()->isVisibleTo(&shown));
    // Both widgets take up the same rectangle, so the row keeps its place during the change. It is
    // also why they must take turns: shown together, one would be drawn over the other.
    EXPECT_EQ(shown.detailText()->geometry(), shown.iconRow()->geometry()) << "in the same row";
    EXPECT_FALSE(shown.detailTransition().running()) << "the detail waits for the icons to go";
    // At 200 of 280 ms the icons are still on their way out, and the detail must not have begun to
    // appear.
    shown.iconsTransition().animation().setCurrentTime(200);
    EXPECT_EQ(shown.detailTransition().presence(), 0) << "never drawn over the icons";
    // The end of the icons' transition is what starts the detail's, so this order cannot be
    // swapped.
    finish(shown.iconsTransition());
    EXPECT_FALSE(shown.iconRow()->isVisibleTo(&shown));
    ASSERT_TRUE(shown.detailTransition().running()) << "then it comes in";
    finish(shown.detailTransition());
    EXPECT_EQ(shown.detailTransition().presence(), 1);
    EXPECT_TRUE(shown.detailText()->isVisibleTo(&shown));
}

TEST_F(MacPlaybackHeadingTest, aNewTextFadesInOnlyOnceTheOldOneHasFadedOut)
{
    HeadingLine line(false);
    line.resize(240, 20);
    // The last argument says whether to fade. With false "Ready" stands at once; the call with
    // true below starts the fade from it.
    line.present(u"Ready"_s, Qt::black, false);
    line.show();
    const int readyWidth = line.fontMetrics().horizontalAdvance(u"Ready"_s);
    line.present(u"Now speaking"_s, Qt::black, true);
    QVariantAnimation& fade = line.crossFadeAnimation();
    ASSERT_EQ(fade.state(), QAbstractAnimation::Running);
    // Ink to the right of "Ready" can only be the new text.
    const auto inkPastReady = [&] {
        // Rendered onto a transparent image with DrawChildren alone, so no window background is
        // painted. A pixel with any alpha is then text. Counting starts two pixels past the width
        // of "Ready" to leave room for its soft edge.
        QImage image(line.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = readyWidth + 2; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 0;
        return ink;
    };
    // The line changes over where its eased value reaches 0.5: below it the old text fades out,
    // beyond it the new one comes in. The value is asserted for each time, since with easing the
    // halfway value need not fall at 140 ms.
    for (const int at : {20, 60, 100}) {
        fade.setCurrentTime(at);
        ASSERT_LT(line.crossFade(), 0.5);
        EXPECT_EQ(inkPastReady(), 0) << "at " << at << " ms the old text is still going";
    }
    // "Now speaking" is wider than "Ready", so once the fade has ended its ink must reach into the
    // counted area. This also proves that the counting can find ink at all.
    fade.setCurrentTime(fade.duration());
    EXPECT_GT(inkPastReady(), 0);
}

// The text column carries the glass shadow, which on opaque glass hands its painter straight to the
// column; the detail and icons fading inside it draw through effects of their own all the same.
TEST_F(MacPlaybackHeadingTest, theDetailDrawsHalfwayThroughItsFadeUnderTheTextShadow)
{
    setGlass(MacGlassLevel::solid());
    MacPlaybackHeading& shown = iconsGivingWayToTheDetail(u"Listening to the room"_s);
    ASSERT_FALSE(HasFailure());
    // The detail starts when the icons are gone, so their transition has to end before the detail
    // can be stopped halfway.
    finish(shown.iconsTransition());
    ASSERT_TRUE(shown.detailTransition().running());
    shown.detailTransition().animation().setCurrentTime(140);

    // The capture must exist before grab(), because painter warnings are logged while the widgets
    // draw.
    LogCapture log;
    const QImage image = shown.grab().toImage();
    EXPECT_EQ(paintFaults(log), "");
    // The detail's text shows in its row, half faded in over the background.
    const QRect row(shown.detailText()->mapTo(&shown, QPoint()), shown.detailText()->size());
    // The top right corner of the row stands for the background, so the detail's text must be
    // short enough not to reach it. Widget coordinates are used as image pixels, which holds at a
    // device pixel ratio of 1.
    const int background = qGray(image.pixel(row.topRight()));
    int ink = 0;
    // Counts pixels more than 40 grey levels darker than the background. On a background of 240 a
    // pixel of 190 counts and one of 210 does not, which leaves out faint shading but still finds
    // half faded text.
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            ink += qGray(image.pixel(x, y)) < background - 40;
    EXPECT_GT(ink, 20) << "the detail is drawn";
}

TEST_F(MacPlaybackHeadingTest, theBigFaceScalesInFromItsLeadingEdgeAndTheRouteLineFades)
{
    MacHubModel& hubModel = paired();
    lineRoutedToTheThread(hubModel);
    MacPlaybackHeading& shown = heading(hubModel);
    shown.present(given(status(Tone::normal, u"Ready"_s)));
    MacTransition& face = shown.faceTransition();
    // The state the face comes from: an 80 pixel face starts at 0.86 of its size, 68.8 pixels. The
    // anchor is a fraction of its size, so (0, 0.5) holds the middle of the left edge still while
    // it grows.
    EXPECT_EQ(face.away().scale, 0.86);
    EXPECT_EQ(face.away().anchor, QPointF(0, 0.5));

    // Taken away without motion first, so that the return to portrait below has a face to bring
    // in.
    MacEnvironment::write<MacPanelLayoutKey>(&host, MacPanelLayout::textOnly);
    EXPECT_FALSE(face.running()) << "low resource: no transition";
    EXPECT_FALSE(shown.face()->isVisibleTo(&shown));

    MacEnvironment::write<MacLowResourceKey>(&host, false);
    MacEnvironment::write<MacPanelLayoutKey>(&host, MacPanelLayout::portrait);
    ASSERT_TRUE(face.running());
    EXPECT_EQ(face.animation().duration(), int(MacMotion::spring().settlingTime() * 1000)) << "with the spring";
    face.animation().setCurrentTime(100);
    // The animation counts in milliseconds and the spring in seconds, so 100 ms is compared with
    // the progress at 0.1.
    EXPECT_NEAR(face.presence(), MacMotion::spring().progress(0.1), 1e-9);
    finish(face);
    EXPECT_TRUE(shown.face()->isVisibleTo(&shown));
    // The effect must be gone once the face stands still, as a widget with a graphics effect is
    // drawn through an extra image at each repaint.
    EXPECT_EQ(shown.face()->graphicsEffect(), nullptr);

    ASSERT_TRUE(shown.routeText()->isVisibleTo(&shown));
    panel.setPin(true);
    MacTransition& route = shown.routeTransition();
    ASSERT_TRUE(route.running()) << "the route line fades out as the panel is pinned";
    // The route line stays visible until its transition ends. Hiding it at the pin would cut the
    // fade off.
    EXPECT_TRUE(shown.routeText()->isVisibleTo(&shown));
    finish(route);
    EXPECT_FALSE(shown.routeText()->isVisibleTo(&shown));
}

TEST_F(MacPlaybackHeadingTest, theTitleAndRouteLineAreCutAgainWhenTheHeadingIsResized)
{
    MacHubModel& hubModel = paired();
    lineRoutedToTheThread(hubModel);
    MacPlaybackHeading& shown = heading(hubModel);
    const QString longTitle = u"A title long enough that a narrow heading must cut it short at its end"_s;
    // A problem status is used because its title is shown as given; with another tone the long
    // title might not reach the row.
    shown.present(given(status(Tone::problem, u"Ready"_s, longTitle)));
    host.resize(2000, host.height());
    // The new width reaches the labels through layout and resize events, so these are handled
    // before the texts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.titleText()->text(), longTitle);
    // shownRouteLine() gives the whole text, routeText() the text as cut to fit. At 2000 pixels
    // the two are equal.
    const QString route = *shown.shownRouteLine();
    EXPECT_EQ(shown.routeText()->text(), route);

    host.resize(120, host.height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.titleText()->text().endsWith(u"…"_s)) << shown.titleText()->text().toStdString();
    // The cut text is measured with its ellipsis, so the ellipsis has to fit into the row as well.
    EXPECT_LE(shown.titleText()->fontMetrics().horizontalAdvance(shown.titleText()->text()),
              shown.titleText()->width());
    EXPECT_TRUE(shown.routeText()->text().endsWith(u"…"_s)) << shown.routeText()->text().toStdString();
    EXPECT_EQ(shown.titleText()->accessibleName(), longTitle) << "a screen reader reads it whole";

    host.resize(2000, host.height());
    QCoreApplication::processEvents();
    // This works only if the heading keeps the whole text and cuts from that. Cutting again from
    // the shown text would leave the ellipsis in place.
    EXPECT_EQ(shown.titleText()->text(), longTitle) << "widened, the whole title shows again";
    EXPECT_EQ(shown.routeText()->text(), route);
}

}  // namespace
