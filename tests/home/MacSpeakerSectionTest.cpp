/*
 * Drives the speaker row of the home page against a scripted hub: what it shows for each hub
 * state, how its button folds the picker, when it takes focus and when it announces a new speaker.
 * A test builds a hub model, puts a section on the host widget, then changes the model or the
 * shared panel state and reads the result back through the button's face and accessible texts. Hub
 * replies are registered before the call that needs them, and a held reply stops a switch halfway.
 * The last two tests build no section and call the switching and folding functions directly.
 */
#include "SpeakerFixture.h"

#include "design/MacProgressGlyph.h"
#include "design/MacSymbolLabel.h"
#include "home/MacSpeakerSection.h"
#include "home/detail/SpeakerFoldButton.h"
#include "platform/AsyncTask.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>

namespace {

class MacSpeakerSectionTest : public SpeakerFixture {
protected:
    // Builds the section for a model the test has already made. Adding it to the host's layout
    // makes it a child of the host, which then deletes it, so tests must not delete it themselves.
    MacSpeakerSection& section(MacHubModel& hubModel)
    {
        view = new MacSpeakerSection(&hubModel);
        host.layout()->addWidget(view);
        return *view;
    }

    // Reads the text as assistive technology would get it, through the accessible interface,
    // instead of asking the widget for its own properties.
    static QString accessible(QWidget* widget, QAccessible::Text kind)
    {
        return QAccessible::queryAccessibleInterface(widget)->text(kind);
    }

    MacSpeakerSection* view = nullptr;
};

// A state alone is not enough: an unreachable hub with a state still gives noSpeaker. Once the hub
// is reachable and has a state, an error beside it does not hide the speaker. Without a state, the
// error decides between waiting and noSpeaker.
TEST(MacSpeakerSection, showsTheSpeakerOnlyWhileTheHubAnswersWithAState)
{
    using Content = MacSpeakerSection::Content;
    struct Case {
        const char* name;
        bool reachable;
        bool hasState;
        bool hasError;
        Content content;
    };
    const Case cases[] = {
        {"nothingYet", false, false, false, Content::waiting},
        {"reachableWithoutState", true, false, false, Content::waiting},
        {"errorWithoutState", false, false, true, Content::noSpeaker},
        {"unreachableWithState", false, true, false, Content::noSpeaker},
        {"stateAndError", true, true, true, Content::speaker},
        {"answering", true, true, false, Content::speaker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacSpeakerSection::contentFor(c.reachable, c.hasState, c.hasError), c.content);
    }
}

TEST_F(MacSpeakerSectionTest, placeholderRowsKeepTheirSizeAtEveryScale)
{
    MacHubModel& unpaired = makeModel();
    MacSpeakerSection& row = section(unpaired);
    EXPECT_EQ(row.content(), MacSpeakerSection::Content::waiting);
    EXPECT_EQ(row.placeholder()->text(), u"Waiting…"_s);
    EXPECT_TRUE(row.button()->isHidden());
    // Font size and height are noted before the scale changes, so the checks after setScale(1.25)
    // compare the placeholder with itself and not with fixed font metrics.
    const qreal atOne = row.placeholder()->shownFont().pointSizeF();
    const int heightAtOne = row.placeholder()->sizeHint().height();
    setScale(1.25);
    EXPECT_EQ(row.placeholder()->shownFont().pointSizeF(), atOne);
    EXPECT_EQ(row.placeholder()->sizeHint().height(), heightAtOne);
    EXPECT_GE(row.placeholder()->minimumHeight(), 28);
    EXPECT_EQ(accessible(row.placeholder(), QAccessible::Name), u"Waiting…"_s);

    // A hub that fails its first read leaves an error and no state.
    hub.on("GET", u"/v1/state"_s).reply(HubReply::error(500, u"down"_s, u"Hub down"_s));
    // The failing reply and the stored pairing must both be in place before start runs; the same
    // section then has to move from waiting to noSpeaker without being rebuilt.
    store.stored = hubPairing();
    runTask(unpaired.start());
    ASSERT_TRUE(waitUntil([&] { return unpaired.error().has_value(); }));
    EXPECT_EQ(row.content(), MacSpeakerSection::Content::noSpeaker);
    EXPECT_EQ(row.placeholder()->text(), u"No speaker"_s);
}

TEST_F(MacSpeakerSectionTest, buttonFollowsTheSelectedSpeakerAtBothScales)
{
    using Tint = SpeakerFoldButton::Tint;
    struct Case {
        const char* name;
        QString speaker;
        bool muted;
        QString shownName;
        QString symbol;
        Tint tint;
    };
    // The muted row differs from the first in its tint alone; the symbol stays. In the last row
    // the speaker's id ends in the control character U+0007, which must not reach the shown name
    // or the accessible value.
    const Case cases[] = {
        {"onlineDesktop", u"studio"_s, false, u"Studio"_s, u"desktopcomputer"_s, Tint::accent},
        {"onlineButMuted", u"studio"_s, true, u"Studio"_s, u"desktopcomputer"_s, Tint::secondary},
        {"offline", u"phone"_s, false, u"Phone"_s, u"speaker.slash"_s, Tint::secondary},
        {"onlineUnknown", u"attic"_s, false, u"Attic"_s, u"speaker.slash"_s, Tint::secondary},
        {"emptySpeaker", QString(), false, u"No speaker"_s, u"speaker.slash"_s, Tint::secondary},
        {"notListed", u"gone\u0007"_s, false, u"gone"_s, u"speaker.slash"_s, Tint::secondary},
    };
    MacHubModel& hubModel = paired();
    MacSpeakerSection& row = section(hubModel);
    host.show();
    // One section goes through all twelve combinations of scale and row, so each state must
    // replace whatever the one before it left on the button.
    for (const double scale : {1.0, 1.25}) {
        setScale(scale);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scale == 1.0 ? " at 1" : " at 1.25"));
            acceptHubState(speakerState(c.speaker, fourDevices(), c.muted));
            ASSERT_EQ(row.content(), MacSpeakerSection::Content::speaker);
            const SpeakerFoldButton::Face& face = row.button()->shown();
            EXPECT_EQ(face.name, c.shownName);
            EXPECT_EQ(face.symbol, c.symbol);
            EXPECT_EQ(face.symbolTint, c.tint);
            EXPECT_FALSE(face.switching);
            EXPECT_EQ(accessible(row.button(), QAccessible::Name), u"Speaker output"_s);
            EXPECT_EQ(accessible(row.button(), QAccessible::Value), c.shownName + u", Collapsed"_s);
            EXPECT_EQ(row.button()->toolTip(), u"Show speakers"_s);
            EXPECT_EQ(row.button()->objectName(), u"speaker-fold"_s);
            // At 1.25 the label is padded by 10 and at least 35 high (28 and 8 at 1).
            EXPECT_EQ(row.button()->sizeHint().height(), scale == 1.0 ? 28 : 35);
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row.button())->role(), QAccessible::Button);
}

TEST_F(MacSpeakerSectionTest, switchingShowsTheRequestedDeviceWithProgress)
{
    MacHubModel& hubModel = paired();
    // Holding the reply keeps the switch unfinished for as long as the test needs to look at it.
    // The reply itself already names desk as the new speaker.
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())).held());
    MacSpeakerSection& row = section(hubModel);
    host.show();
    // The task is kept in a variable because it is still running while the checks below are made;
    // runTask finishes it later.
    QCoro::Task<> switching = hubModel.switchSpeaker(u"desk"_s);
    ASSERT_TRUE(hub.waitForHeld(1));
    ASSERT_TRUE(hubModel.changingSpeaker());
    EXPECT_TRUE(row.button()->shown().switching);
    EXPECT_EQ(row.button()->shown().name, u"Desk"_s);
    EXPECT_TRUE(row.button()->progress()->isVisible());
    EXPECT_EQ(accessible(row.button(), QAccessible::Value), u"Desk, Switching…, Collapsed"_s);
    // Opening the picker during the switch changes the last part of the value and leaves
    // "Switching…" in place, so the two states are told independently.
    panel.setSpeakerPickerOpen(true);
    EXPECT_EQ(accessible(row.button(), QAccessible::Value), u"Desk, Switching…, Expanded"_s);
    // The reply has to be released before runTask, since the task cannot complete while its answer
    // is held back.
    hub.releaseHeld();
    runTask(std::move(switching));
    EXPECT_FALSE(row.button()->shown().switching);
    EXPECT_FALSE(row.button()->progress()->isVisible());
    EXPECT_EQ(row.button()->shown().name, u"Desk"_s);
    EXPECT_EQ(accessible(row.button(), QAccessible::Value), u"Desk, Expanded"_s);
}

TEST_F(MacSpeakerSectionTest, theButtonOpensAndClosesThePicker)
{
    MacHubModel& hubModel = paired();
    MacSpeakerSection& row = section(hubModel);
    // The request names the button itself, so that the click has something to drop.
    panel.setFocusID(u"speaker-fold"_s);
    row.button()->click();
    EXPECT_TRUE(panel.speakerPickerOpen());
    EXPECT_EQ(panel.focusID(), std::nullopt);  // opening drops the request for the button itself
    EXPECT_TRUE(row.button()->shown().open);
    EXPECT_EQ(row.button()->toolTip(), u"Fold speakers"_s);
    EXPECT_EQ(row.button()->chevronAngle(), 180);  // low resource: turned at once

    // Closing is tried with the list expanded and the request on another control: the click must
    // reset both picker flags but leave that other request alone.
    panel.setSpeakersExpanded(true);
    panel.setFocusID(u"home-health"_s);
    row.button()->click();
    EXPECT_FALSE(panel.speakerPickerOpen());
    EXPECT_FALSE(panel.speakersExpanded());
    EXPECT_EQ(panel.focusID(), u"home-health"_s);
    EXPECT_EQ(row.button()->chevronAngle(), 0);
}

TEST_F(MacSpeakerSectionTest, focusReturnsToTheButtonWhenThePanelAsks)
{
    MacHubModel& hubModel = paired();
    MacSpeakerSection& row = section(hubModel);
    // QApplication::focusWidget() reports focus in the active window, so the host has to be shown
    // and active first.
    showActive();
    QWidget* elsewhere = host.findChild<QWidget*>(u"elsewhere"_s);
    // A request for some other id must not pull the focus to the button; the next request, with
    // the button's own id, must.
    panel.setFocusID(u"home-health"_s);
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
    panel.setFocusID(u"speaker-fold"_s);
    EXPECT_EQ(QApplication::focusWidget(), row.button());
}

TEST_F(MacSpeakerSectionTest, aNewSpeakerIsAnnouncedOnlyOnTheShownHomePage)
{
    // The screen reader runs from the start, so the silence at the first state comes from there
    // being no earlier speaker to differ from.
    screenReader.setRunning(true);
    MacHubModel& hubModel = makeModel();
    MacSpeakerSection& row = section(hubModel);
    QSignalSpy announced(&row, &MacSpeakerSection::announced);

    store.stored = hubPairing();
    runTask(hubModel.start());
    ASSERT_TRUE(waitUntil([&] { return hubModel.state().has_value(); }));
    EXPECT_EQ(announced.count(), 0);  // from no state to a state

    acceptHubState(speakerState(u"desk"_s, fourDevices()));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.takeFirst().at(0).toString(), u"Speaker: Desk."_s);

    // Three changes must pass in silence: to studio under the settings page, to desk while the
    // panel is hidden, and to studio with the screen reader off. Each names a different speaker
    // from the one before, so the silence cannot come from the speaker being the same.
    panel.open(MacPanelPage::settings);
    acceptHubState(speakerState(u"studio"_s, fourDevices()));
    panel.pop();
    panel.setVisible(false);
    acceptHubState(speakerState(u"desk"_s, fourDevices()));
    panel.setVisible(true);
    screenReader.setRunning(false);
    acceptHubState(speakerState(u"studio"_s, fourDevices()));
    EXPECT_EQ(announced.count(), 0);

    screenReader.setRunning(true);
    // The last announcement was for desk, yet studio stays silent here: what counts is the speaker
    // in the state just before, even when that change went unannounced. Only the muting differs.
    acceptHubState(speakerState(u"studio"_s, fourDevices(), true));  // the same speaker
    EXPECT_EQ(announced.count(), 0);
    acceptHubState(speakerState(u"gone\u0007"_s, fourDevices()));
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.takeFirst().at(0).toString(), u"Speaker: gone."_s);
}

TEST_F(MacSpeakerSectionTest, aSwitchGoesOutOnlyWhileThePairingHolds)
{
    MacHubModel& hubModel = paired();
    // The reply is ready from the start, so the zero counts below show that no request was sent,
    // not that one failed.
    hub.on("POST", u"/v1/speaker"_s).reply(HubReply::json(speakerState(u"desk"_s, fourDevices())));
    runTask(switchChosenSpeaker(&hubModel, hubPairing(u"token-2"_s), u"desk"_s, CancelToken()));
    EXPECT_EQ(speakerPosts(), 0);
    CancelToken cancelled;
    cancelled.cancel();
    runTask(switchChosenSpeaker(&hubModel, hubPairing(), u"desk"_s, cancelled));
    EXPECT_EQ(speakerPosts(), 0);
    // A null model must simply end the task. The count is read after the next call, so the single
    // post covers both: none from this one, one from the valid switch.
    runTask(switchChosenSpeaker(nullptr, hubPairing(), u"desk"_s, CancelToken()));
    runTask(switchChosenSpeaker(&hubModel, hubPairing(), u"desk"_s, CancelToken()));
    EXPECT_EQ(speakerPosts(), 1);
    EXPECT_EQ(hubModel.state()->speaker, u"desk"_s);
}

TEST_F(MacSpeakerSectionTest, foldingClosesThePickerAndRemembersIt)
{
    panel.setSpeakerPickerOpen(true);
    panel.setSpeakersExpanded(true);
    foldSpeakers(panel, &appearance);
    EXPECT_FALSE(panel.speakerPickerOpen());
    EXPECT_FALSE(panel.speakersExpanded());
    EXPECT_TRUE(appearance.speakersFolded());
    // Reading the defaults under the key shows that folding was written to storage, beyond the
    // value the preferences object reports. Validity is asserted first, so that a missing entry
    // does not pass for an answer.
    const StoredValue<bool> stored = defaults.boolValue(MacAppearancePreferences::SpeakersFoldedKey);
    ASSERT_TRUE(stored.isValid());
    EXPECT_TRUE(stored.value());
}

}  // namespace
