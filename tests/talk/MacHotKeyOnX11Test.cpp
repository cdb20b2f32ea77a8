/*
 * Drives MacHotKey with synthetic XTest key events on a real X11 display and checks the down, up,
 * cancel and escape reports that come back. A test usually builds an X11Key, which gives the talk
 * shortcut a real grabber and a real modifier monitor, then types through the fixture's keyboard
 * and waits for enough reports before it compares the whole list. Shortcuts made of one modifier
 * key start with installMonitors, the Space chord with registerHotKey. The fixture skips its tests
 * off X11, while the last test runs only there and expects both calls to fail.
 */
#include "talk/MacHotKey.h"

#include "platform/ApplicationModifierKeyMonitor.h"
#include "platform/X11HotKeyGrabber.h"
#include "platform/X11ModifierKeyMonitor.h"
#include "platform/detail/ModifierKeysyms.h"
#include "support/WaitUntil.h"
#include "support/XTestKeyboard.h"
#include "talk/TalkShortcutReports.h"

#include <QGuiApplication>
#include <QStringList>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace keysyms;
// X keysyms of Latin-1 characters equal their character codes, so Space is 0x20 and a lower-case a
// is 0x61; Escape has none and lies in the 0xff00 range.
constexpr std::uint32_t Space = 0x20;
constexpr std::uint32_t LetterA = 0x61;
constexpr std::uint32_t LetterE = 0x65;
constexpr std::uint32_t EscapeKey = 0xff1b;

// Past the X server's key-repeat delay (660 ms unless changed).
constexpr std::chrono::milliseconds HeldPastRepeat{1000};
// Several of the server's key repeats (25 a second unless changed).
constexpr std::chrono::milliseconds BetweenKeys{150};
// Three checks of the watchdog.
constexpr std::chrono::milliseconds HeldPastWatchdog{MacHotKey::WatchdogIntervalMs * 3};

// The tests compare the whole list against these words, so an extra report fails as surely as a
// missing one.
const QString Down = u"down"_s;
const QString Up = u"up"_s;
const QString Cancel = u"cancel"_s;
const QString Escaped = u"escape"_s;

// The talk shortcut on the real X11 layers, recording its reports.
struct X11Key {
    explicit X11Key(MacTalkShortcutKey shortcutKey)
    {
        // The plain pointer is taken before ownership moves into the settings, so that a test can
        // still stop the monitor; it must not be used once the hot key is gone.
        auto ownedMonitor = std::make_unique<X11ModifierKeyMonitor>();
        monitor = ownedMonitor.get();
        MacHotKey::Settings settings = talkShortcutSettings(shortcutKey, reports);
        settings.grabber = std::make_unique<X11HotKeyGrabber>();
        settings.monitor = std::move(ownedMonitor);
        key = std::make_unique<MacHotKey>(std::move(settings));
    }

    // True once `count` reports have come; the keys typed before them have all been handled.
    bool waitForReports(qsizetype count, std::source_location where = std::source_location::current())
    {
        // Waiting for at least `count` lets a surplus report end the wait too; the comparison of
        // the list that follows then shows it.
        return waitUntil([&] { return reports.size() >= count; }, DefaultWait, where);
    }

    X11ModifierKeyMonitor* monitor = nullptr;
    std::unique_ptr<MacHotKey> key;
    QStringList reports;
};

// Runs against a real X server only (CORVANE_TEST_QPA=xcb), with nothing beside it: it types and
// remaps keys on the whole display.
class MacHotKeyOnX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running. A missing XTest extension is a failure
        // instead, since no key could be typed.
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "not on X11";
        ASSERT_TRUE(keyboard.usable()) << "the X server has no XTest extension";
    }

    std::uint8_t keycode(std::uint32_t keysym)
    {
        // Code 0 means that no key gives the keysym. The check is an EXPECT because gtest's ASSERT
        // macros cannot be used in a function that returns a value.
        const std::uint8_t code = keyboard.keycode(keysym);
        EXPECT_NE(code, 0) << "no key gives keysym " << keysym;
        return code;
    }

    XTestKeyboard keyboard;
    // For the test that builds its MacHotKey directly; an X11Key records into a list of its own.
    QStringList reports;
};

}  // namespace

TEST_F(MacHotKeyOnX11Test, eachModifierKeyReportsATapAndAHold)
{
    for (const auto& [shortcutKey, keysym] :
         {std::pair{MacTalkShortcutKey::rightOption, AltR}, std::pair{MacTalkShortcutKey::rightCommand, SuperR}}) {
        SCOPED_TRACE(rawValue(shortcutKey).toStdString());
        X11Key key(shortcutKey);
        ASSERT_EQ(key.key->installMonitors(), 0);
        const std::uint8_t code = keycode(keysym);
        // The waits count the running total: the tap makes two reports, the new press a third and
        // its release a fourth.
        keyboard.tap(code);
        ASSERT_TRUE(key.waitForReports(2));
        keyboard.press(code);
        ASSERT_TRUE(key.waitForReports(3));
        // spinUntil gives false when the time runs out without the condition coming true, so the
        // key must stay down for the whole span.
        EXPECT_FALSE(spinUntil([&] { return !key.key->isDown(); }, HeldPastWatchdog))
            << "the watchdog sees the key still held";
        keyboard.release(code);
        ASSERT_TRUE(key.waitForReports(4));
        EXPECT_EQ(key.reports, (QStringList{Down, Up, Down, Up}));
    }
}

TEST_F(MacHotKeyOnX11Test, aLetterOrAnotherModifierWhileHeldCancelsUntilTheKeyIsReleased)
{
    X11Key key(MacTalkShortcutKey::rightOption);
    ASSERT_EQ(key.key->installMonitors(), 0);
    const std::uint8_t alt = keycode(AltR);
    // Three rounds are typed without a wait between them: Alt with a letter, Alt with Shift, then
    // Alt alone. Each gives two reports, six in all, and the Alt releases of the first two rounds
    // add none.
    keyboard.press(alt);
    keyboard.tap(keycode(LetterA));
    keyboard.release(alt);
    keyboard.press(alt);
    keyboard.tap(keycode(ShiftL));
    keyboard.release(alt);
    keyboard.tap(alt);
    ASSERT_TRUE(key.waitForReports(6));
    EXPECT_EQ(key.reports, (QStringList{Down, Cancel, Down, Cancel, Down, Up}))
        << "no release follows a cancel; the next tap counts again";
}

TEST_F(MacHotKeyOnX11Test, onALayoutWhereTheRightAltKeyIsAltGrAltGrAndALetterIsAChord)
{
    X11Key key(MacTalkShortcutKey::rightOption);
    ASSERT_EQ(key.key->installMonitors(), 0);
    // The code is looked up before the remap, since afterwards this key gives another keysym. The
    // remap comes after the monitor has started, so the monitor must take in the new meaning while
    // it runs.
    const std::uint8_t rightAlt = keycode(AltR);
    ASSERT_TRUE(keyboard.remap(rightAlt, Level3Shift));
    keyboard.press(rightAlt);
    keyboard.tap(keycode(LetterE));
    keyboard.release(rightAlt);
    keyboard.tap(rightAlt);
    ASSERT_TRUE(key.waitForReports(4));
    // The key still counts as the right Option key under its new keysym: with the letter it is
    // cancelled, alone it is a tap.
    EXPECT_EQ(key.reports, (QStringList{Down, Cancel, Down, Up}));
}

TEST_F(MacHotKeyOnX11Test, aLayoutChangedWhileFollowingTheKeyIsFollowed)
{
    X11Key key(MacTalkShortcutKey::rightOption);
    ASSERT_EQ(key.key->installMonitors(), 0);
    // Both codes are taken before either remap; a lookup between the two could find the wrong key
    // or an ambiguous one.
    const std::uint8_t rightAlt = keycode(AltR);
    const std::uint8_t rightSuper = keycode(SuperR);
    // The right Alt and right Super keys swap places.
    ASSERT_TRUE(keyboard.remap(rightAlt, SuperR));
    ASSERT_TRUE(keyboard.remap(rightSuper, AltR));
    // The two taps of the former right Super key give two reports each, and the tap between them
    // on the former right Alt key must add nothing: 2 + 0 + 2 = 4.
    keyboard.tap(rightSuper);
    keyboard.tap(rightAlt);
    keyboard.tap(rightSuper);
    ASSERT_TRUE(key.waitForReports(4));
    EXPECT_EQ(key.reports, (QStringList{Down, Up, Down, Up})) << "only the key that now gives Alt_R counts";
}

TEST_F(MacHotKeyOnX11Test, aReleaseTheMonitorMissesIsReportedByTheWatchdog)
{
    X11Key key(MacTalkShortcutKey::rightOption);
    ASSERT_EQ(key.key->installMonitors(), 0);
    const std::uint8_t alt = keycode(AltR);
    keyboard.press(alt);
    // The press has to be reported before the monitor stops, or it could be lost along with the
    // release.
    ASSERT_TRUE(key.waitForReports(1));
    key.monitor->stop();  // from here on the raw key events go unheard
    keyboard.release(alt);
    // With the monitor stopped, the second report has to come from the watchdog's own look at the
    // key, so it can arrive a check later than the release.
    ASSERT_TRUE(key.waitForReports(2));
    EXPECT_EQ(key.reports, (QStringList{Down, Up}));
    EXPECT_FALSE(key.key->isDown());
}

TEST_F(MacHotKeyOnX11Test, controlOptionSpaceHeldPastKeyRepeatEndsWhicheverKeyIsLetGoFirst)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> hold;
        std::vector<std::uint32_t> letGo;
    };
    // Space goes down last in each row, as that completes the chord. The rows differ in the order
    // of the modifiers and in which key is let go first, yet each must end with a single release.
    const Case cases[] = {
        {"modifiersFirst", {ControlL, AltL, Space}, {ControlL, AltL, Space}},
        {"optionFirst", {ControlL, AltL, Space}, {AltL, ControlL, Space}},
        {"spaceFirst", {ControlL, AltL, Space}, {Space, AltL, ControlL}},
        {"heldOptionFirst", {AltL, ControlL, Space}, {Space, ControlL, AltL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11Key key(MacTalkShortcutKey::controlOptionSpace);
        ASSERT_EQ(key.key->registerHotKey(), 0);
        for (const std::uint32_t keysym : c.hold)
            keyboard.press(keycode(keysym));
        // Keys are pressed back to back and only then waited for, since the modifiers alone report
        // nothing.
        ASSERT_TRUE(key.waitForReports(1));
        EXPECT_FALSE(spinUntil([&] { return key.reports.size() > 1; }, HeldPastRepeat)) << "a repeat is no release";
        // A moment between the keys: Space, still held, repeats with fewer modifiers or none.
        for (const std::uint32_t keysym : c.letGo) {
            keyboard.release(keycode(keysym));
            // No pause is needed after the last key. Comparing with back() is enough to find it
            // because no keysym appears twice in a row.
            if (keysym != c.letGo.back())
                spinUntil([] { return false; }, BetweenKeys);
        }
        ASSERT_TRUE(key.waitForReports(2));
        // Watches a little longer after the release, so that a late repeat of Space taken for a
        // new press would show as a third report.
        EXPECT_FALSE(spinUntil([&] { return key.reports.size() > 2; }, BetweenKeys));
        EXPECT_EQ(key.reports, (QStringList{Down, Up}));
    }
}

TEST_F(MacHotKeyOnX11Test, escapeWhileAnyTalkKeyIsHeldEndsThePressAndItsReleaseReportsNothing)
{
    struct Case {
        const char* name;
        MacTalkShortcutKey shortcutKey;
        std::vector<std::uint32_t> keys;  // pressed in this order, let go in the other
    };
    const Case cases[] = {
        {"rightOption", MacTalkShortcutKey::rightOption, {AltR}},
        {"rightCommand", MacTalkShortcutKey::rightCommand, {SuperR}},
        {"controlOptionSpace", MacTalkShortcutKey::controlOptionSpace, {ControlL, AltL, Space}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11Key key(c.shortcutKey);
        // The chord is grabbed and the single modifiers are followed, so each kind has its own
        // start call; both answer 0 on success.
        const bool grabbed = c.shortcutKey == MacTalkShortcutKey::controlOptionSpace;
        ASSERT_EQ(grabbed ? key.key->registerHotKey() : key.key->installMonitors(), 0);
        std::vector<std::uint8_t> codes;
        for (const std::uint32_t keysym : c.keys)
            codes.push_back(keycode(keysym));
        const auto hold = [&] {
            for (const std::uint8_t code : codes)
                keyboard.press(code);
        };
        const auto letGo = [&] {
            // Lets the keys go last pressed first, so for the chord Space comes up before Option
            // and Control.
            for (auto code = codes.rbegin(); code != codes.rend(); ++code)
                keyboard.release(*code);
        };
        hold();
        ASSERT_TRUE(key.waitForReports(1));
        // Held past the server's key repeat, as a user holds it while speaking.
        EXPECT_FALSE(spinUntil([&] { return key.reports.size() > 1; }, HeldPastRepeat));
        // Escape makes report 2. Letting the keys go after it must add nothing, so reports 3 and 4
        // can come only from the second hold and its release.
        keyboard.tap(keycode(EscapeKey));
        ASSERT_TRUE(key.waitForReports(2));
        letGo();
        hold();
        letGo();
        ASSERT_TRUE(key.waitForReports(4));
        EXPECT_EQ(key.reports, (QStringList{Down, Escaped, Down, Up})) << "the next hold counts again";
    }
}

TEST_F(MacHotKeyOnX11Test, aChordKeyHeldByAnotherClientIsRefused)
{
    // The other client's grab has to be in place first: X refuses a second client the same key
    // with the same modifiers.
    ASSERT_TRUE(keyboard.grabKey(keycode(Space), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    X11Key key(MacTalkShortcutKey::controlOptionSpace);
    EXPECT_EQ(key.key->registerHotKey(), MacHotKey::RefusedStatus);
    EXPECT_FALSE(key.key->registered());
}

TEST_F(MacHotKeyOnX11Test, keysSeenOnlyInTheApplicationsWindowsWorkWhileItIsInFront)
{
    MacHotKey::Settings settings = talkShortcutSettings(MacTalkShortcutKey::rightOption, reports);
    settings.monitor = std::make_unique<ApplicationModifierKeyMonitor>();
    MacHotKey key(std::move(settings));
    // This status is no failure here: it says that keys typed in other applications go unseen, and
    // the rest of the test shows the shortcut working.
    ASSERT_EQ(key.installMonitors(), MacHotKey::NoListenAccessStatus);
    QWindow window;
    window.setGeometry(40, 40, 80, 80);
    window.show();
    window.requestActivate();
    // The window must have the keyboard focus before anything is typed, or the events would go
    // elsewhere and no report would come.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &window; }));
    const std::uint8_t alt = keycode(AltR);
    keyboard.tap(alt);
    keyboard.press(alt);
    keyboard.tap(keycode(LetterE));
    keyboard.release(alt);
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 4; }));
    EXPECT_EQ(reports, (QStringList{Down, Up, Down, Cancel}));
}

// Off X11 (a Wayland session without XWayland runs the same way): nothing can be grabbed or followed.
TEST(MacHotKeyOffX11, registrationFailsForEveryKey)
{
    if (QGuiApplication::platformName() == u"xcb")
        GTEST_SKIP() << "on X11";
    // The X11 grabber and monitor are built here too, so their constructors have to cope with a
    // platform that is not X11; the failure comes only from the start calls.
    X11Key chord(MacTalkShortcutKey::controlOptionSpace);
    EXPECT_EQ(chord.key->registerHotKey(), MacHotKey::RefusedStatus);
    for (const MacTalkShortcutKey shortcutKey :
         {MacTalkShortcutKey::rightOption, MacTalkShortcutKey::fnGlobe, MacTalkShortcutKey::rightCommand}) {
        X11Key modifierKey(shortcutKey);
        // A followed key answers UnavailableStatus, where the grabbed chord answers RefusedStatus;
        // fnGlobe gets the same answer as the other two.
        EXPECT_EQ(modifierKey.key->installMonitors(), MacHotKey::UnavailableStatus);
    }
}
