/*
 * Puts the control row in a host window over a scripted hub and reads back what its buttons,
 * layout switcher and small face show. A test gets a hub model, builds the row with row(), then
 * changes its inputs: an accepted hub state, the panel's pin and pointer, or a value written to
 * the environment at the host. Expectations mostly follow straight after the change, with no turn
 * of the event loop between, so the row has to react at once. Fades are checked by moving an
 * animation's own time instead of waiting.
 */
#include "home/MacPinnedControlsRow.h"

#include "SpeakerFixture.h"

#include "design/MacTransition.h"
#include "home/MacGlassPillButtonStyle.h"
#include "home/MacLayoutSwitcher.h"
#include "home/MacTalkFace.h"
#include "shell/MacInteractiveRegions.h"
#include "speaker/MacMuteToggle.h"
#include "talk/MacPushToTalk.h"

#include <QJsonDocument>

namespace {

class MacPinnedControlsRowTest : public SpeakerFixture {
protected:
    // Adding the view to the host's layout makes the host its parent and owner. A second call in
    // one test would leave both rows in the window and `view` pointing at the newer one.
    MacPinnedControlsRow& row(MacHubModel& hubModel)
    {
        view = new MacPinnedControlsRow(hubModel, talk, [this](MacPanelLayout layout) { chosen.append(layout); });
        host.layout()->addWidget(view);
        host.show();
        return *view;
    }

    MacPushToTalk talk{defaults, clock, clock};
    MacPinnedControlsRow* view = nullptr;
    // The layouts asked for through the row's callback, in order. The callback just records them,
    // so a click on the switcher is not applied by the fixture.
    QList<MacPanelLayout> chosen;
};

TEST_F(MacPinnedControlsRowTest, muteIsEnabledOnlyWithAReachableIdleHubThatCanPlay)
{
    // `enabled` is expected when there is a device to play on or the output is already muted: no
    // devices and unmuted gives false, no devices but muted gives true, so a user can get out of
    // mute.
    struct Case {
        const char* name;
        QJsonArray devices;
        bool muted;
        bool enabled;
    };
    const Case cases[] = {
        {"devices", fourDevices(), false, true},
        {"noDeviceUnmuted", {}, false, false},
        {"noDeviceButMutedCanUnmute", {}, true, true},
    };
    MacHubModel& hubModel = paired();
    MacPinnedControlsRow& shown = row(hubModel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        acceptHubState(speakerState(u"studio"_s, c.devices, c.muted));
        // The static rule and the button are held to the same expected value, so the two cannot
        // drift apart.
        EXPECT_EQ(MacMuteToggle::canMute(hubModel), c.enabled);
        EXPECT_EQ(shown.muteButton()->isEnabled(), c.enabled);
        EXPECT_EQ(shown.muteButton()->accessibleName(), c.muted ? u"Unmute"_s : u"Mute"_s);
        EXPECT_EQ(shown.muteButton()->pillSelected(), c.muted);
    }
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())).held());
    // The last table case left the hub muted and without devices. This state enables the button
    // again, so that the disabled button below can come from the running switch alone.
    acceptHubState(speakerState(u"studio"_s, fourDevices()));
    QCoro::Task<> switching = hubModel.switchSpeaker(u"desk"_s);
    // The held reply keeps the switch unfinished; waiting for it proves the request has reached
    // the hub before the button is read.
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_FALSE(shown.muteButton()->isEnabled()) << "while the speaker changes";
    hub.releaseHeld();
    runTask(std::move(switching));
    EXPECT_TRUE(shown.muteButton()->isEnabled());
}

TEST_F(MacPinnedControlsRowTest, withoutAHubStateMuteAndSkipAreDisabled)
{
    MacHubModel& hubModel = makeModel();
    MacPinnedControlsRow& shown = row(hubModel);
    EXPECT_FALSE(shown.muteButton()->isEnabled());
    EXPECT_FALSE(shown.skipButton()->isEnabled()) << "nothing to skip";
    EXPECT_EQ(shown.skipButton()->toolTip(), u"Skip"_s);
}

TEST_F(MacPinnedControlsRowTest, aMuteClickSendsExactlyOneRequest)
{
    hub.on("POST", u"/v1/mute"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices(), true)));
    MacHubModel& hubModel = paired();
    MacPinnedControlsRow& shown = row(hubModel);
    shown.muteButton()->click();
    // A click just starts the request. Counting before the task has finished could miss the
    // request, or a second one.
    ASSERT_TRUE(TestHub::spinUntil([&] { return shown.muteTask().isFinished(); }));
    const QList<HubRequest> mutes = hub.requests("POST", u"/v1/mute"_s);
    ASSERT_EQ(mutes.size(), 1);
    // The body carries the wanted state, true, and not a bare toggle.
    EXPECT_EQ(QJsonDocument::fromJson(mutes[0].body).object().value(u"muted"_s), QJsonValue(true));
}

TEST_F(MacPinnedControlsRowTest, pinnedWithThePointerOutsideTheButtonsFadeAndTheSwitcherHides)
{
    MacHubModel& hubModel = paired();
    MacPinnedControlsRow& shown = row(hubModel);
    EXPECT_EQ(shown.targetOpacity(), 1.0);
    EXPECT_TRUE(shown.switcher()->isVisibleTo(&shown));
    panel.setPin(true);
    // Opacity depends on both pin and pointer, the switcher on the pin alone: pinned and outside
    // gives FadedOpacity, pinned and inside gives 1.0, and the switcher stays hidden in both.
    EXPECT_EQ(shown.targetOpacity(), MacPinnedControlsRow::FadedOpacity);
    EXPECT_FALSE(shown.switcher()->isVisibleTo(&shown));
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(shown.muteButton())) << "still clickable";
    panel.setPointerInside(true);
    EXPECT_EQ(shown.targetOpacity(), 1.0);
    EXPECT_FALSE(shown.switcher()->isVisibleTo(&shown)) << "until unpinned";
    panel.setPin(false);
    EXPECT_TRUE(shown.switcher()->isVisibleTo(&shown));
}

TEST_F(MacPinnedControlsRowTest, theSmallFaceShowsOnlyWithoutThePortraitHeading)
{
    MacHubModel& hubModel = paired();
    MacPinnedControlsRow& shown = row(hubModel);
    EXPECT_FALSE(shown.face()->isVisibleTo(&shown));
    // Written at the host, an ancestor of the row, so this also checks that the row follows a
    // value it inherits.
    MacEnvironment::write<MacPanelLayoutKey>(&host, MacPanelLayout::textOnly);
    EXPECT_TRUE(shown.face()->isVisibleTo(&shown));
    EXPECT_EQ(shown.face()->inputs().side, 30);
    EXPECT_TRUE(shown.switcher()->button(MacPanelLayout::textOnly)->isSelected());
    shown.switcher()->button(MacPanelLayout::pill)->click();
    EXPECT_EQ(chosen, QList<MacPanelLayout>{MacPanelLayout::pill});
}

TEST_F(MacPinnedControlsRowTest, theSwitcherAndTheSmallFaceFadeWithTheSpringOutsideLowResourceMode)
{
    MacHubModel& hubModel = paired();
    MacPinnedControlsRow& shown = row(hubModel);
    // The settling time is in seconds and the animation's duration in whole milliseconds, so the
    // same truncating conversion is needed here for the two to be equal.
    const int springMs = int(MacMotion::spring().settlingTime() * 1000);
    // Motion has to be on before the pin changes; in low resource mode the switcher would hide at
    // once and no transition would run.
    MacEnvironment::write<MacLowResourceKey>(&host, false);
    panel.setPin(true);
    MacTransition& switcher = shown.switcherTransition();
    ASSERT_TRUE(switcher.running());
    EXPECT_EQ(switcher.animation().duration(), springMs);
    EXPECT_TRUE(shown.switcher()->isVisibleTo(&shown)) << "it fades out in place";
    // Jumping to the end stands for the whole wait. The widget is hidden at that point and not
    // when the fade starts.
    switcher.animation().setCurrentTime(springMs);
    EXPECT_FALSE(shown.switcher()->isVisibleTo(&shown));
    panel.setPin(false);

    MacEnvironment::write<MacPanelLayoutKey>(&host, MacPanelLayout::textOnly);
    MacTransition& face = shown.faceTransition();
    ASSERT_TRUE(face.running()) << "the small face fades in";
    EXPECT_EQ(face.away().scale, 1) << "without scaling";
    face.animation().setCurrentTime(springMs);
    EXPECT_TRUE(shown.face()->isVisibleTo(&shown));

    // Low resource mode comes back first, so the layout change after it hides the face at once
    // with no transition left running.
    MacEnvironment::write<MacLowResourceKey>(&host, true);
    MacEnvironment::write<MacPanelLayoutKey>(&host, MacPanelLayout::portrait);
    EXPECT_FALSE(face.running());
    EXPECT_FALSE(shown.face()->isVisibleTo(&shown));
}

}  // namespace
