/*
 * Runs the talk key rows against a real MacPushToTalk that stands on a fake key grabber and a fake
 * modifier monitor. Clicks on the picker, the switch and the register button pass through the rows
 * into the controller, and the checks read the controller, the grabber and what the rows then
 * show. Whether the chord is refused is settled when a grabber is made, so a test sets that flag
 * before it chooses the chord.
 */
#include "settings/MacTalkKeyRows.h"

#include "design/MacButton.h"
#include "design/MacSegmented.h"
#include "design/MacSwitch.h"
#include "design/MacTextLabel.h"
#include "platform/UserDefaults.h"
#include "shell/MacPageNotice.h"
#include "support/FakeHotKeyGrabber.h"
#include "support/FakeModifierKeyMonitor.h"
#include "support/MacPushToTalkTestPeer.h"
#include "support/ManualClock.h"
#include "talk/MacHotKey.h"
#include "talk/MacPushToTalk.h"

#include <QAccessible>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString accessibleName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// The rows over a talk controller whose desktop takes the chord, or refuses it while another
// program holds it.
class MacTalkKeyRowsTest : public ::testing::Test {
protected:
    // The rows are a member and so exist before this body runs; they have to cope with a
    // controller that gets its hooks and its hub source only afterwards.
    MacTalkKeyRowsTest()
    {
        MacTalkHooks hooks;
        // Gives the grabber to the controller but keeps a plain pointer, valid as long as the
        // controller keeps that grabber. The flag is copied once, on making; later changes must go
        // to the grabber itself.
        hooks.makeHotKeyGrabber = [this] {
            auto made = std::make_unique<FakeHotKeyGrabber>();
            made->refuses = anotherProgramHoldsTheChord;
            grabber = made.get();
            return made;
        };
        hooks.makeModifierKeyMonitor = [] { return std::make_unique<FakeModifierKeyMonitor>(); };
        talk.install(std::move(hooks));
        // The hub is an empty pointer, as these tests deal with the key and do not talk.
        talk.attach([] { return std::shared_ptr<MacTalkHub>(); }, [] {});
    }

    // Uses the key's number as the index of its segment, so the enum and the picker must keep the
    // same order.
    void choose(MacTalkShortcutKey key) { rows.picker()->segment(qsizetype(key))->click(); }
    // An empty string stands for no notice, which keeps a failed text comparison from reading
    // through a null pointer.
    QString errorShown() const { return rows.errorNotice() ? rows.errorNotice()->text() : QString(); }

    // The order of these members matters: the defaults live in the folder, the controller uses the
    // defaults and the clock, and the rows point to the controller. Destruction runs the other way
    // round.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    ManualClock clock;
    MacPushToTalk talk{defaults, clock, clock};
    bool anotherProgramHoldsTheChord = false;
    FakeHotKeyGrabber* grabber = nullptr;
    MacTalkKeyRows rows{&talk};
};

}  // namespace

TEST_F(MacTalkKeyRowsTest, choosingControlOptionSpaceStoresItAndTakesTheChord)
{
    EXPECT_EQ(rows.picker()->selection().toInt(), int(MacTalkShortcutKey::rightOption));
    EXPECT_EQ(accessibleName(rows.badge()), u"Right Option"_s);
    EXPECT_EQ(accessibleName(rows.picker()), u"Talk key"_s);
    EXPECT_EQ(accessibleName(rows.shortcutSwitch()), u"Global talk shortcut"_s);
    EXPECT_EQ(rows.picker()->segment(3)->text(), u"⌃⌥Space"_s);

    choose(MacTalkShortcutKey::controlOptionSpace);
    EXPECT_EQ(talk.shortcutKey(), MacTalkShortcutKey::controlOptionSpace);
    // A second controller over the same defaults can know the choice only from what the first one
    // stored.
    EXPECT_EQ(MacPushToTalk(defaults, clock, clock).shortcutKey(), MacTalkShortcutKey::controlOptionSpace)
        << "the next start takes it";
    ASSERT_NE(grabber, nullptr);
    EXPECT_TRUE(grabber->grabbed());
    EXPECT_EQ(grabber->grabs.last(), MacHotKey::chordFor(MacHotKey::SpaceKeyCode, MacHotKey::ControlMask | MacHotKey::OptionMask));
    EXPECT_EQ(rows.picker()->selection().toInt(), int(MacTalkShortcutKey::controlOptionSpace));
    EXPECT_EQ(accessibleName(rows.badge()), u"Control\u2013Option\u2013Space"_s);
    EXPECT_EQ(rows.errorNotice(), nullptr);
    // The rows are not shown in these tests, so isVisible would be false in any case; isVisibleTo
    // tells whether the button would show along with them.
    EXPECT_FALSE(rows.registerButton()->isVisibleTo(&rows));
}

TEST_F(MacTalkKeyRowsTest, aChordAnotherProgramHoldsIsUnavailableUntilRegisteredAgain)
{
    anotherProgramHoldsTheChord = true;
    choose(MacTalkShortcutKey::controlOptionSpace);
    EXPECT_EQ(errorShown(), u"Control\u2013Option\u2013Space is unavailable (%1). Check for a conflicting shortcut, or "
                            "use the talk button."_s.arg(MacHotKey::RefusedStatus));
    EXPECT_TRUE(rows.registerButton()->isVisibleTo(&rows));
    EXPECT_TRUE(rows.registerButton()->isEnabled());

    // The other program let go of it.
    grabber->refuses = false;
    // The grabber made earlier now accepts the chord, and the button tries again without the key
    // being chosen anew.
    rows.registerButton()->click();
    EXPECT_TRUE(grabber->grabbed());
    EXPECT_EQ(rows.errorNotice(), nullptr);
    EXPECT_FALSE(rows.registerButton()->isVisibleTo(&rows));
}

TEST_F(MacTalkKeyRowsTest, theSwitchTurnsTheShortcutOffAndFnGetsItsHint)
{
    EXPECT_TRUE(rows.fnHint()->isHidden());
    choose(MacTalkShortcutKey::fnGlobe);
    EXPECT_FALSE(rows.fnHint()->isHidden());
    // Compares just the beginning, which leaves the reason that follows open.
    EXPECT_TRUE(errorShown().startsWith(u"Fn is unavailable"_s)) << errorShown().toStdString();

    rows.shortcutSwitch()->flip();
    EXPECT_FALSE(talk.shortcutEnabled());
    EXPECT_FALSE(rows.shortcutSwitch()->isOn());
    EXPECT_FALSE(rows.picker()->isEnabled());
    EXPECT_EQ(rows.errorNotice(), nullptr) << "nothing to register while off";
    rows.shortcutSwitch()->flip();
    EXPECT_TRUE(talk.shortcutEnabled());
    EXPECT_TRUE(rows.picker()->isEnabled());
}

TEST_F(MacTalkKeyRowsTest, offTheKeyStaysShownAndNothingCanBeRegistered)
{
    choose(MacTalkShortcutKey::fnGlobe);
    rows.shortcutSwitch()->flip();
    ASSERT_FALSE(talk.shortcutEnabled());
    // A reason published while off, as a key lost before the switch went off could leave.
    MacPushToTalkTestPeer::failShortcut(talk, u"Fn is unavailable."_s);
    // The published reason brings the button up, but with the shortcut switched off it stays
    // disabled, so showing and enabling are decided separately.
    EXPECT_TRUE(rows.registerButton()->isVisibleTo(&rows));
    EXPECT_FALSE(rows.registerButton()->isEnabled());
    EXPECT_FALSE(rows.picker()->isEnabled());
    for (qsizetype index = 0; index < 4; ++index)
        EXPECT_FALSE(rows.picker()->segment(index)->isEnabled());
    EXPECT_EQ(accessibleName(rows.badge()), u"Fn"_s) << "the badge still shows the chosen key";
    EXPECT_FALSE(rows.fnHint()->isHidden()) << "the Fn hint stays while Fn is chosen";
}

TEST_F(MacTalkKeyRowsTest, aReasonIsShownWithoutItsControlAndFormatCharacters)
{
    // The bell character and the two invisible format characters are dropped without a trace,
    // while the line break becomes a space; otherwise "is" and "unavailable" would run together.
    MacPushToTalkTestPeer::failShortcut(talk, u"Right Option\u0007 is\nunavailable\u202E (\u200B-3)."_s);
    EXPECT_EQ(errorShown(), u"Right Option is unavailable (-3)."_s);
}
