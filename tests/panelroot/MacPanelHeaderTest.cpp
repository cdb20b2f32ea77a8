/*
 * Checks the panel header in two layers: first the pure decision that turns inputs and panel facts
 * into a set of slots, then the widget that shows those slots and acts on the panel. The decision
 * is covered by a table, so a new rule can be tried there without a window. The widget cases
 * change the panel state or push new inputs and then look controls up by object name, so those
 * names are part of what is checked. The fixture runs in low-resource mode, which the fade case at
 * the end switches off.
 */
#include "panelroot/MacPanelHeader.h"

#include "UnpairedModels.h"
#include "design/MacButton.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacFocusRing.h"
#include "design/MacGlassTextShadow.h"
#include "panelroot/MacThreadHeader.h"
#include "panelroot/detail/MacStatusPill.h"
#include "shell/MacPinButton.h"
#include "support/HookChange.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Trailing = MacHeaderTrailing;
using Page = MacPanelPage;

// Text and symbol are the same for each level, so a difference between table rows can only come
// from the number.
MacHubStatusLine level(int level)
{
    return {u"Status"_s, u"checkmark"_s, level};
}

}  // namespace

// Fields left out of an expected value keep their defaults, so each row also states which slots
// must stay empty. A control that appears where it should not fails the row just as a missing one
// does.
TEST(MacPanelHeaderSlots, eachPageAndStateFillsTheSlotsItsRulesName)
{
    struct Case {
        const char* name;
        MacPanelHeaderInputs inputs;
        MacPanelHeaderSlots::Facts facts;
        MacPanelHeaderSlots expected;
    };
    // The usual case of a reachable, paired hub on the home page. With it, level 0 leaves the
    // trailing slot empty and level 1 fills it with the connection control, so the first two rows
    // differ in nothing else.
    const MacPanelHeaderSlots::Facts homePaired{.page = Page::home, .hubReachable = true, .hubPaired = true};
    // The pinned presentation comes first and leaves a title and the pin, whatever the page or
    // level. A pinned panel with a sheet open is not in that presentation and follows the page
    // rules, but offers no pin. The number of entries separates a first pairing, with 1 entry and
    // a close button, from a replacement, with 2 entries and a back button. Collapse needs a
    // paired hub, so an unpaired home lacks it.
    const Case cases[] = {
        {"homeConnectedUnpinned", {.status = level(0)}, homePaired,
         {.title = u"Corvane"_s, .pin = true, .collapse = true, .close = true}},
        {"homeNeedsALookShowsTheConnectionControl", {.status = level(1)}, homePaired,
         {.title = u"Corvane"_s, .trailing = Trailing::connection, .pin = true, .collapse = true, .close = true}},
        {"homeUnreachableShowsNoPillAsItsHeadingSaysSo", {.status = level(2)},
         {.page = Page::home, .hubReachable = false, .hubPaired = true},
         {.title = u"Corvane"_s, .pin = true, .collapse = true, .close = true}},
        {"pinnedHomeUnreachableShowsNoPill", {.pinnedPresentation = true, .status = level(2)},
         {.page = Page::home, .pin = true, .hubPaired = true},
         {.title = u"Corvane"_s, .pin = true}},
        {"settingsUnreachableShowsNoPill", {.showBack = true, .status = level(2)},
         {.page = Page::settings, .entryCount = 2, .hubPaired = true},
         {.back = true, .title = u"Settings"_s}},
        {"captureWhileRecording", {.captureTalk = true, .status = level(0), .talkPhase = MacTalkPhase::recording},
         {.page = Page::capture, .entryCount = 2, .hubReachable = true, .hubPaired = true},
         {.title = u"Corvane"_s, .trailing = Trailing::statusPill}},
        {"captureAskingForTheMicrophone",
         {.showBack = true, .status = level(0), .talkPhase = MacTalkPhase::permission},
         {.page = Page::capture, .entryCount = 2, .hubPaired = true},
         {.back = true, .title = u"Allow microphone"_s}},
        {"pinnedWithoutSheetOnAnyPage", {.pinnedPresentation = true, .status = level(1)},
         {.page = Page::settings, .entryCount = 2, .pin = true, .hubReachable = true, .hubPaired = true},
         {.title = u"Settings"_s, .pin = true}},
        {"pinnedHomeHidesTheConnectionControl", {.pinnedPresentation = true, .status = level(1)},
         {.page = Page::home, .pin = true, .hubReachable = true, .hubPaired = true},
         {.title = u"Corvane"_s, .pin = true}},
        {"pinnedWithASheetOnTheOnlyPairingPage", {.status = level(1)},
         {.page = Page::pairing, .entryCount = 1, .pin = true, .sheetShown = true, .hubPaired = true},
         {.title = u"Set up Corvane"_s, .close = true}},
        {"pinnedWithASheetOnHome", {.status = level(1)},
         {.page = Page::home, .pin = true, .sheetShown = true, .hubReachable = true, .hubPaired = true},
         {.title = u"Corvane"_s, .trailing = Trailing::connection}},
        {"firstPairing", {.status = level(1)}, {.page = Page::pairing, .entryCount = 1},
         {.title = u"Set up Corvane"_s, .close = true}},
        {"replacingAPairing", {.showBack = true, .status = level(0)},
         {.page = Page::pairing, .entryCount = 2, .hubPaired = true},
         {.back = true, .title = u"Replace pairing"_s}},
        {"unpairedHomeHasNoCollapse", {.status = level(1)}, {.page = Page::home},
         {.title = u"Corvane"_s, .pin = true, .close = true}},
        {"threadWithAModel", {.showBack = true, .status = level(0)},
         {.page = Page::thread, .entryCount = 3, .hubReachable = true, .hubPaired = true, .threadSelected = true},
         {.back = true, .threadTitle = true, .trailing = Trailing::threadActions}},
        {"threadWithoutAModelShowsThePageTitle", {.showBack = true, .status = level(0)},
         {.page = Page::thread, .entryCount = 3, .hubPaired = true},
         {.back = true, .title = u"Thread"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPanelHeaderSlots::decide(c.inputs, c.facts), c.expected);
    }
}

namespace {

// A header on an unpaired hub model, over a recording panel state.
struct HeaderFixture : ::testing::Test, UnpairedModels {
    HeaderFixture()
    {
        // Collapsing is recorded in the same list of calls as the panel's other actions, so cases
        // can look for it by name.
        changeHooks(panel.state, [&](auto& hooks) {
            hooks.collapse = [this] { panel.calls.append(u"collapse"_s); };
        });
        header = std::make_unique<MacPanelHeader>(panel.state, *hub, threads.get(), nullptr, panel.clock);
        // Written before the header is shown, so its slots don't start to fade in while a case is
        // reading them.
        MacEnvironment::write<MacLowResourceKey>(header.get(), true);
        header->resize(400, 40);
        header->show();
    }

    // The default type suits the plain buttons; labels, the pill and cases that need a member of
    // the concrete class name their type. A wrong name or type gives null, not a failure.
    template <typename Widget = QAbstractButton>
    Widget* find(const QString& name) const
    {
        return header->findChild<Widget*>(name);
    }

    // Opens the thread page on a selected thread; its title block, when the header made one.
    MacThreadHeaderTitle* openThread()
    {
        SessionCard card;
        card.origin = u"mac"_s;
        card.thread = u"t-1"_s;
        card.label = u"Fix the build"_s;
        // The thread gets its model before it is selected and its page opened, because a thread
        // page without one shows the plain title "Thread" and no title block.
        threads->modelFor(card);
        threads->select(card);
        panel.state.open(MacPanelPage::thread);
        header->setInputs({.showBack = true});
        return find<MacThreadHeaderTitle>(u"threadTitle"_s);
    }

    // Destroyed before the base classes that hold the panel, hub and threads, which the header
    // refers to throughout its life.
    std::unique_ptr<MacPanelHeader> header;
};

}  // namespace

TEST_F(HeaderFixture, homeOffersPinAndCloseAndTheButtonsActOnThePanel)
{
    EXPECT_EQ(find<QLabel>(u"title"_s)->text(), u"Corvane"_s);
    EXPECT_FALSE(find(u"back"_s)->isVisible());
    EXPECT_FALSE(find(u"collapse"_s)->isVisible()) << "no pairing";
    ASSERT_TRUE(find(u"close"_s)->isVisible());
    auto* pin = find<MacPinButton>(u"pin"_s);
    ASSERT_TRUE(pin->isVisible());
    EXPECT_FALSE(pin->revealed()) << "the pointer is outside the panel";

    // The pin takes its place in the layout all along but is revealed only while the pointer is
    // inside the panel.
    panel.state.setPointerInside(true);
    EXPECT_TRUE(pin->revealed());
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_TRUE(panel.state.pin());
    EXPECT_TRUE(pin->pinned());

    // The pin set by the click above is released and the panel marked visible, so that closing
    // starts from an ordinary open panel.
    panel.state.setPin(false);
    panel.state.setVisible(true);
    QTest::mouseClick(find(u"close"_s), Qt::LeftButton);
    EXPECT_TRUE(panel.calls.contains(u"hide"_s)) << panel.calls.join(u',').toStdString();
}

TEST_F(HeaderFixture, backGoesBackAndThePairingTitleFollowsTheStack)
{
    panel.state.open(MacPanelPage::settings);
    header->setInputs({.showBack = true});
    EXPECT_EQ(find<QLabel>(u"title"_s)->text(), u"Settings"_s);
    ASSERT_TRUE(find(u"back"_s)->isVisible());
    EXPECT_FALSE(find(u"pin"_s)->isVisible());
    QTest::mouseClick(find(u"back"_s), Qt::LeftButton);
    EXPECT_EQ(panel.state.page(), MacPanelPage::home);

    // Opening adds pairing on top of home, which makes two entries and the title for a
    // replacement. Resetting leaves pairing as the only entry, so the title changes although the
    // page does not. No inputs are pushed in between: the header has to follow the state by
    // itself.
    panel.state.open(MacPanelPage::pairing);
    EXPECT_EQ(find<QLabel>(u"title"_s)->text(), u"Replace pairing"_s);
    panel.state.reset(MacPanelPage::pairing);
    EXPECT_EQ(find<QLabel>(u"title"_s)->text(), u"Set up Corvane"_s);
}

// A control that goes while it has the focus takes the focus with it: the next control does not
// light up as if the user had tabbed to it.
TEST_F(HeaderFixture, aControlThatGoesWithTheFocusLeavesNoRingOnTheNextOne)
{
    // A widget has the keyboard focus only in an active window; without this the check on `back`
    // would fail before the real question is reached.
    header->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(header.get()));
    panel.state.open(MacPanelPage::settings);
    header->setInputs({.showBack = true});
    auto* back = find(u"back"_s);
    ASSERT_TRUE(back->isVisible());
    back->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(back->hasFocus());

    panel.state.goBack();
    header->setInputs({});
    EXPECT_FALSE(back->isVisible());
    // Qt hands the focus of a hidden widget to another one, and which one depends on the tab
    // order. Looking at each child keeps the case independent of that order.
    for (QWidget* control : header->findChildren<QWidget*>())
        EXPECT_FALSE(MacFocusRing::shows(*control)) << control->objectName().toStdString();
}

TEST_F(HeaderFixture, theStatusPillShowsWhileTalkRecords)
{
    panel.state.open(MacPanelPage::capture);
    // The table records with a level 0 status; here it is level 2, so the pill must show even a
    // failing hub, in the danger colour. The trailing slot holds one thing at a time, so the
    // connection control has to be absent.
    header->setInputs({.captureTalk = true, .status = {u"Hub unreachable"_s, u"minus.circle"_s, 2},
                       .talkPhase = MacTalkPhase::recording});
    auto* pill = find<MacStatusPill>(u"status"_s);
    ASSERT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->status().text, u"Hub unreachable"_s);
    EXPECT_EQ(pill->ink(), MacPalette::danger.resolve(MacDrawingAppearance{}));
    EXPECT_TRUE(pill->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a plain label";
    EXPECT_FALSE(find(u"connection"_s)->isVisible());
}

// 15 × 1.25 is 18.75 and becomes 19; 11 × 1.25 is 13.75 and becomes 14, so a value halfway between
// two steps goes up. The button height of 35 is 28 × 1.25.
TEST_F(HeaderFixture, metricsFollowTheUIScale)
{
    MacEnvironment::write<MacUIScaleKey>(header.get(), 1.25);
    // 15 and 11 points at 125 %, snapped to half points.
    EXPECT_EQ(find<QLabel>(u"title"_s)->font().pointSizeF(), macFont(19, QFont::Bold).pointSizeF());
    EXPECT_EQ(find<MacButton>(u"close"_s)->face().font.pointSizeF(), macFont(14, QFont::DemiBold).pointSizeF());
    EXPECT_EQ(find<MacButton>(u"close"_s)->sizeHint().height(), 35);
}

TEST_F(HeaderFixture, anOpenThreadShowsItsTitleBlockAndButtons)
{
    auto* title = openThread();
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->title(), u"Fix the build"_s);
    EXPECT_FALSE(find<QLabel>(u"title"_s)->isVisible());
    EXPECT_TRUE(find<QWidget>(u"threadActions"_s)->isVisible());
    EXPECT_TRUE(find(u"thread-more-menu"_s)->isVisible());

    // Only the inputs change here, not the page or the selected thread, so the title block must
    // survive while the buttons beside it go.
    header->setInputs({.pinnedPresentation = true});
    EXPECT_FALSE(find<QWidget>(u"threadActions"_s)->isVisible()) << "pinned: only the title and the pin";
    EXPECT_TRUE(title->isVisible());
}

// The fade-in of a slot must not take the thread title's one effect, its glass text shadow.
TEST_F(HeaderFixture, theThreadTitleFadesInThroughItsGlassShadowAndKeepsIt)
{
    // Both settings have to be off before the thread is opened, because the title block is made
    // then and its fade starts with it.
    MacEnvironment::write<MacLowResourceKey>(header.get(), false);
    MacEnvironment::write<MacReduceMotionKey>(header.get(), false);
    auto* title = openThread();
    ASSERT_TRUE(title);
    // A widget can have just one graphics effect, and setting another deletes the first. The fade
    // therefore runs through the shadow's own content opacity, and the last check compares
    // pointers to show the shadow was never replaced.
    auto* shadow = qobject_cast<MacGlassTextShadow*>(title->graphicsEffect());
    ASSERT_TRUE(shadow);
    EXPECT_LT(shadow->contentOpacity(), 1);
    ASSERT_TRUE(waitUntil([&] { return shadow->contentOpacity() == 1; }));
    EXPECT_EQ(title->graphicsEffect(), shadow);
}
