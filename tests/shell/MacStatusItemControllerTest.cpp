/*
 * Checks the tray item's controller: the menu it builds, the actions it performs on the panel, and
 * the icon, tooltip and anchor it keeps for the item. State flows in through hooks that read the
 * fixture's hub, talk and flag members when called, so a test changes a member and then triggers a
 * rebuild, a refresh or a signal. Effects are read back from the panel state, the fake item and
 * panel.calls, a shared log whose order shows what happened first. Time comes from the panel's
 * fake clock, so expiry tests advance it instead of waiting.
 */
#include "shell/MacStatusItemController.h"

#include "PanelStateHarness.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacPalette.h"
#include "platform/UserDefaults.h"
#include "shell/MacScreenSpace.h"
#include "support/FakeStatusItem.h"
#include "support/HookChange.h"
#include "support/RenderScene.h"
#include "support/TaskRunner.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct StatusItemFixture : ::testing::Test {
    StatusItemFixture()
    {
        // The starting point is a healthy, paired hub, so a test has to break just the one
        // condition it is about. The voice name turns up in the menu titles and the tooltip.
        hub.paired = true;
        hub.reachable = true;
        hub.agentsRunning = true;
        hub.voiceName = u"Mirel"_s;
        changeHooks(controller, [&](auto& hooks) {
            hooks.hub = [this] { return hub; };
            hooks.talk = [this] { return talk; };
            hooks.micFlowActive = [this] { return micFlowActive; };
            hooks.pauseAutoSend = [this] { panel.calls.append(u"pauseAutoSend"_s); };
            hooks.stripVisible = [this] { return stripVisible; };
            hooks.expandStrip = [this] { panel.calls.append(u"expandStrip"_s); };
        });
    }

    // The menu as its item titles ("-" for a separator, "[x]" for a checked item, "(off)" for a
    // disabled one), after it was rebuilt as it is before showing.
    QStringList menuTitles(const QMenu& menu) const
    {
        QStringList titles;
        for (const QAction* action : menu.actions()) {
            QString title = action->isSeparator() ? u"-"_s : action->text();
            // The checked mark comes before the disabled one, so an item that is both would read
            // "title [x] (off)".
            if (action->isChecked())
                title += u" [x]"_s;
            if (!action->isEnabled())
                title += u" (off)"_s;
            titles.append(title);
        }
        return titles;
    }

    // Emitting aboutToShow makes the controller rebuild its menu without opening a window, so a
    // change to the hub or the hooks shows up in the titles returned.
    QStringList shownMenu()
    {
        Q_EMIT controller.menu().aboutToShow();
        return menuTitles(controller.menu());
    }

    // Compares the bare text, without the marks that menuTitles() adds, and returns null when the
    // menu has no such item. Look an action up after the rebuild it should reflect.
    QAction* action(const QMenu& menu, const QString& title) const
    {
        for (QAction* candidate : menu.actions()) {
            if (candidate->text() == title)
                return candidate;
        }
        return nullptr;
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacAppearancePreferences appearance{defaults};
    PanelStateHarness panel;
    FakeStatusItem item;
    // Declared after the item, the panel and the preferences it is built on. The inputs below it
    // are reached through hooks alone, which the constructor body installs once all members exist.
    MacStatusItemController controller{item, panel.state, appearance, panel.clock, panel.clock};
    MacHubStatusInput hub;
    MacTalkStatusInput talk;
    bool micFlowActive = false;
    bool stripVisible = false;
};

}  // namespace

TEST_F(StatusItemFixture, menuHoldsEveryActionOnlyWhilePairedAndNotHeldOpen)
{
    const QStringList full{u"Open Corvane"_s, u"Floating Mirel"_s, u"Playback\u2026"_s, u"Threads\u2026"_s,
                           u"Keep Open"_s, u"Window Scale (100%)"_s, u"Settings\u2026"_s, u"Health"_s, u"-"_s,
                           u"Quit Corvane"_s};
    EXPECT_EQ(shownMenu(), full);

    hub.paired = false;
    const QStringList reduced{u"Open Corvane"_s, u"Floating Mirel"_s, u"-"_s, u"Quit Corvane"_s};
    EXPECT_EQ(shownMenu(), reduced) << "unpaired: no window scale either";

    // Pairing is restored first, so the open confirmation is the one thing left that can shorten
    // the menu.
    hub.paired = true;
    panel.state.present(MacPanelConfirmation::quit([] {}));
    EXPECT_EQ(shownMenu(), reduced) << "a sheet holds the panel open";
}

TEST_F(StatusItemFixture, keepOpenAndScaleItemsShowTheirState)
{
    struct Case {
        const char* name;
        int percent;
        QStringList scaleMenu;
    };
    // 135 and 80 are the ends of the range, where the zoom item that would leave it is disabled.
    // Actual Size is checked at exactly 100.
    const Case cases[] = {
        {"atMost", 135, {u"Zoom In (off)"_s, u"Zoom Out"_s, u"-"_s, u"Actual Size (100%)"_s}},
        {"atLeast", 80, {u"Zoom In"_s, u"Zoom Out (off)"_s, u"-"_s, u"Actual Size (100%)"_s}},
        {"actualSize", 100, {u"Zoom In"_s, u"Zoom Out"_s, u"-"_s, u"Actual Size (100%) [x]"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appearance.setUIScalePercent(c.percent);
        // The percent is part of the item's own title, so the menu must be rebuilt before the
        // lookup: 135 gives "Window Scale (135%)".
        shownMenu();
        QAction* scale = action(controller.menu(), u"Window Scale (%1%)"_s.arg(c.percent));
        ASSERT_TRUE(scale && scale->menu());
        EXPECT_EQ(menuTitles(*scale->menu()), c.scaleMenu);
    }
    panel.state.setPin(true);
    EXPECT_TRUE(shownMenu().contains(u"Keep Open [x]"_s));
}

TEST_F(StatusItemFixture, floatingItemsFollowTheFloatingPanel)
{
    bool exists = true;
    bool visible = true;
    QStringList calls;
    changeHooks(controller, [&](auto& hooks) {
        hooks.floatingExists = [&] { return exists; };
        hooks.floatingVisible = [&] { return visible; };
        hooks.floatingLarge = [] { return true; };
        hooks.toggleFloatingPin = [&] { calls.append(u"pin"_s); };
        hooks.toggleFloating = [&] { calls.append(u"toggle"_s); };
    });
    const QStringList titles = shownMenu();
    // Skips "Open Corvane" and takes the next four titles. A visible floating panel checks its own
    // item and brings three more: pin, large and focus.
    EXPECT_EQ(titles.mid(1, 4), (QStringList{u"Floating Mirel [x]"_s, u"Pin Floating Mirel on Top"_s,
                                             u"Large Floating Mirel [x]"_s, u"Focus Floating Mirel"_s}));
    action(controller.menu(), u"Pin Floating Mirel on Top"_s)->trigger();
    EXPECT_EQ(calls, QStringList{u"pin"_s});

    // floatingVisible still answers true here, so it is the missing floating panel that keeps the
    // toggle hook from being called.
    exists = false;
    shownMenu();
    action(controller.menu(), u"Floating Mirel"_s)->trigger();
    EXPECT_EQ(calls, QStringList{u"pin"_s}) << "nothing happens without the floating controller";
}

TEST_F(StatusItemFixture, menuActionsDriveThePanelState)
{
    using Action = MacStatusMenuAction;
    // One action opens the panel, changes the page, and records which home control counts as the
    // invoker and where the focus goes.
    controller.perform(Action::threads);
    EXPECT_EQ(panel.state.page(), MacPanelPage::threads);
    EXPECT_EQ(panel.state.entries().last().invoker, u"home-threads"_s);
    EXPECT_EQ(panel.state.focusID(), u"threads-search"_s);
    EXPECT_TRUE(panel.state.visible());
    EXPECT_EQ(panel.calls, QStringList{u"raise"_s});

    controller.perform(Action::settings);
    EXPECT_EQ(panel.state.page(), MacPanelPage::settings);
    EXPECT_EQ(panel.state.entries().last().invoker, u"home-settings"_s);

    controller.perform(Action::health);
    EXPECT_EQ(panel.state.page(), MacPanelPage::health);
    EXPECT_EQ(panel.state.entries().last().invoker, u"connection"_s);

    controller.perform(Action::playback);
    EXPECT_EQ(panel.state.page(), MacPanelPage::playback);
    // Playback is opened without an invoker, unlike the three pages before it.
    EXPECT_EQ(panel.state.entries().last().invoker, std::nullopt);

    controller.perform(Action::keepOpen);
    EXPECT_TRUE(panel.state.pin());
    controller.perform(Action::keepOpen);
    EXPECT_FALSE(panel.state.pin());

    // Drops the entries logged by the navigation above, so that the comparison sees quit alone.
    panel.calls.clear();
    controller.perform(Action::quit);
    EXPECT_EQ(panel.calls, QStringList{u"terminate"_s}) << "nothing unsent: no confirmation";
}

TEST_F(StatusItemFixture, navigationNeedsAPairingAndAFreePanel)
{
    // Without a pairing, navigation shows the panel but leaves it on the home page.
    hub.paired = false;
    controller.perform(MacStatusMenuAction::settings);
    EXPECT_TRUE(panel.state.visible()) << "the panel still opens";
    EXPECT_EQ(panel.state.page(), MacPanelPage::home);
    controller.perform(MacStatusMenuAction::playback);
    EXPECT_EQ(panel.state.page(), MacPanelPage::home);

    hub.paired = true;
    // With the pairing back, the protected talk alone holds the panel, and that blocks both
    // navigation and Keep Open.
    panel.talkProtected = true;
    controller.perform(MacStatusMenuAction::threads);
    EXPECT_EQ(panel.state.page(), MacPanelPage::home);
    controller.perform(MacStatusMenuAction::keepOpen);
    EXPECT_FALSE(panel.state.pin()) << "held open: Keep Open does nothing";
}

TEST_F(StatusItemFixture, scaleActionsStepThePercent)
{
    // Starts between steps on purpose: zooming in goes to the next multiple of 5, so 103 becomes
    // 105 and not 108. From there the steps are whole: 110, then back to 105.
    appearance.setUIScalePercent(103);
    controller.zoomIn();
    EXPECT_EQ(appearance.uiScalePercent(), 105);
    controller.zoomIn();
    EXPECT_EQ(appearance.uiScalePercent(), 110);
    controller.zoomOut();
    EXPECT_EQ(appearance.uiScalePercent(), 105);
    controller.resetScale();
    EXPECT_EQ(appearance.uiScalePercent(), 100);
}

// The keys the menu's items show work while the menu is open, and close it; keys of items the menu
// does not hold do nothing.
TEST_F(StatusItemFixture, theKeysTheMenuShowsWorkWhileItIsOpen)
{
    item.shown = true;
    item.rect = QRect(600, 0, 22, 22);
    // Waits until the menu window is really exposed, because the test looks at its visibility. The
    // menu has to be opened again after a key has closed it.
    const auto openMenu = [this] {
        Q_EMIT item.menuRequested();
        return QTest::qWaitForWindowExposed(&controller.menu());
    };
    // Qt takes the held modifiers from the last key press, so a press without any follows, sent
    // elsewhere: later tests find no key held.
    QWidget elsewhere;
    const auto press = [this, &elsewhere](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // Sent straight to the menu, so the result does not depend on which window has the
        // keyboard focus.
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&controller.menu(), &down);
        QKeyEvent none(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
        QCoreApplication::sendEvent(&elsewhere, &none);
    };

    ASSERT_TRUE(openMenu());
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_FALSE(controller.menu().isVisible());
    EXPECT_EQ(panel.state.page(), MacPanelPage::settings);

    ASSERT_TRUE(openMenu());
    // Shift is held as well, as on the many keyboard layouts where plus is a shifted key. The
    // scale goes one step up from 100.
    press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(appearance.uiScalePercent(), 105) << "the Window Scale items' keys too";

    // Unpaired, the rebuilt menu has no Window Scale. Control+0 would otherwise reset the scale to
    // 100, so a value still at 105 shows that the key did nothing. The menu stays open, which is
    // why Control+Q can follow without opening it again.
    hub.paired = false;
    ASSERT_TRUE(openMenu());
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(appearance.uiScalePercent(), 105) << "no Window Scale item now";
    EXPECT_TRUE(controller.menu().isVisible());
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(controller.menu().isVisible());
    EXPECT_TRUE(panel.calls.contains(u"terminate"_s)) << panel.calls.join(u',').toStdString();
}

// The menu is drawn in the panel's colours for the appearance of the moment it opens.
TEST_F(StatusItemFixture, theMenuTakesThePanelsColoursEachTimeItOpens)
{
    // The hook reads this variable by reference, so changing the scheme in the loop takes effect
    // at the next opening.
    SystemAppearance system;
    changeHooks(controller, [&](auto& hooks) { hooks.appearance = [&] { return system; }; });
    item.shown = true;
    item.rect = QRect(600, 0, 22, 22);
    const QString folder = renderFolder(u"shell"_s);
    for (const ColourScheme scheme : {ColourScheme::dark, ColourScheme::light}) {
        const bool dark = scheme == ColourScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        system.colourScheme = scheme;
        Q_EMIT item.menuRequested();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller.menu()));
        // The expected colour is resolved from the same palette entry for the scheme under test,
        // so a change of palette needs no change here.
        const QColor surface = MacPalette::elevated.resolve(MacDrawingAppearance{scheme});
        EXPECT_EQ(controller.menu().palette().color(QPalette::Window), surface);
        EXPECT_EQ(controller.menu().palette().color(QPalette::Text), MacPalette::ink.resolve(MacDrawingAppearance{scheme}));
        const QImage shown = controller.menu().grab().toImage();
        ASSERT_TRUE(shown.save(folder + (dark ? u"/status-menu-dark.png"_s : u"/status-menu-light.png"_s)));
        // Below the last item's text, the body.
        const QColor body = shown.pixelColor(shown.width() / 2, shown.height() - 3);
        // Lightness runs from 0 to 255, so 128 splits it in half: the drawn body must fall in the
        // dark half for the dark scheme and in the light half for the other. This tests the
        // pixels, not just the palette that was set.
        EXPECT_EQ(body.lightness() < 128, dark) << body.name().toStdString();
        // Closed so that the next round opens the menu afresh and has to pick up the new scheme.
        controller.menu().hide();
    }
}

TEST_F(StatusItemFixture, clicksToggleThePanelOrExpandTheStrip)
{
    Q_EMIT item.pressed();
    EXPECT_TRUE(panel.state.visible());
    Q_EMIT item.pressed();
    EXPECT_FALSE(panel.state.visible());
    // The panel was closed by the second click. With the strip visible, a click goes to the strip
    // and the panel stays hidden.
    stripVisible = true;
    Q_EMIT item.pressed();
    EXPECT_FALSE(panel.state.visible());
    EXPECT_EQ(panel.calls.last(), u"expandStrip"_s);
}

TEST_F(StatusItemFixture, menuRequestWhileTheMicrophoneIsOpenShowsThePanelInstead)
{
    item.shown = true;
    micFlowActive = true;
    Q_EMIT item.menuRequested();
    EXPECT_TRUE(panel.state.visible());
    EXPECT_FALSE(controller.menu().isVisible());
    // The exact list also fixes the order: automatic sending is paused before the panel is raised.
    EXPECT_EQ(panel.calls, (QStringList{u"pauseAutoSend"_s, u"raise"_s}));
}

TEST_F(StatusItemFixture, refreshTouchesTheItemOnlyWhenTheSnapshotChanges)
{
    // start() shows the item and sets its tooltip and icon once; the counts below build on that
    // first change.
    controller.start();
    EXPECT_TRUE(item.shown);
    EXPECT_EQ(item.toolTips, QStringList{u"Corvane \u2014 Connected. Default voice: Mirel"_s});
    EXPECT_EQ(item.iconChanges, 1);
    // Nothing in the hub changed, so the new snapshot equals the last one and the icon is left
    // alone.
    controller.refreshStatus();
    EXPECT_EQ(item.iconChanges, 1);
    hub.reachable = false;
    // Scheduled refreshes run from the event loop. Two requests before it turns still lead to a
    // single icon change, from 1 to 2.
    controller.scheduleRefresh();
    controller.scheduleRefresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(item.iconChanges, 2);
    EXPECT_EQ(controller.lastStatusSnapshot()->glyph, MacStatusGlyph::problem);
}

TEST_F(StatusItemFixture, expiredRequestsDropOutWhenTheirTimeComes)
{
    const double now = panel.clock.wallSeconds();
    // Infinity and NaN are neither counted nor waited for, and the secret that ended 5 s ago is
    // already out. That leaves two approvals, the nearer at now + 30.
    hub.approvalExpiries = {now + 90, now + 30, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    hub.secretExpiries = {now - 5};
    controller.start();
    EXPECT_EQ(controller.lastPendingNextExpiry(), now + 30) << "odd values are ignored";
    EXPECT_TRUE(item.toolTips.last().contains(u"Pending approvals: 2."_s));

    runTask(panel.clock.advance(30s));
    EXPECT_EQ(controller.lastPendingNextExpiry(), now + 30) << "0.02 s after the expiry, not at it";
    // The clock is now at 30.03 s, past the wake-up at 30.02 s. The first approval drops out and
    // the wait moves on to now + 90.
    runTask(panel.clock.advance(30ms));
    EXPECT_EQ(controller.lastPendingNextExpiry(), now + 90);
    EXPECT_TRUE(item.toolTips.last().contains(u"Pending approvals: 1."_s));

    // At 91.03 s the last approval has gone as well. No expiry remains, so no sleep may be left
    // running on the clock.
    runTask(panel.clock.advance(61s));
    EXPECT_EQ(controller.lastPendingNextExpiry(), std::nullopt);
    EXPECT_EQ(panel.clock.sleeping(), 0);
    EXPECT_FALSE(item.toolTips.last().contains(u"Pending"_s));
}

TEST_F(StatusItemFixture, farExpiryWaitsAtMostADay)
{
    // 1e12 seconds is more than 30,000 years, far beyond the longest single wait.
    const double expiry = panel.clock.wallSeconds() + 1e12;
    hub.approvalExpiries = {expiry};
    controller.start();
    runTask(panel.clock.advance(std::chrono::hours(24) + 1s));
    EXPECT_EQ(controller.lastPendingNextExpiry(), expiry) << "woke once, looked again and waits once more";
    QCoreApplication::processEvents();
    // One sleeper, not two: the new wait replaces the one that ended.
    EXPECT_EQ(panel.clock.sleeping(), 1);
}

TEST_F(StatusItemFixture, statusItemCountsAsVisibleInATrayAndAnchorsWhereTheTrayOrTheClickTells)
{
    // Expected places are written as Qt gives them, with y growing downwards, and converted to the
    // upward y of the anchor.
    const auto yUp = [](QRectF yDown) { return MacScreenSpace::toYUp(yDown); };
    EXPECT_FALSE(controller.statusItemVisible()) << "not shown";
    item.shown = true;
    EXPECT_TRUE(controller.statusItemVisible()) << "a StatusNotifier tray shows it without telling where";
    EXPECT_EQ(controller.statusAnchor(), std::nullopt) << "nothing to hang from before the first click";
    item.clickedAt = QPoint(700, 10);
    EXPECT_EQ(controller.statusAnchor(), yUp(QRectF(700, 10, 0, 0)));
    // The click lies beyond the right and top edges, so it is moved to the nearest point on the
    // screen: x 5000 becomes 799 and y -40 becomes 0.
    item.clickedAt = QPoint(5000, -40);
    EXPECT_EQ(controller.statusAnchor(), yUp(QRectF(799, 0, 0, 0))) << "held on the screen";

    item.rect = QRect(100, 0, 22, 22);
    EXPECT_TRUE(controller.statusItemVisible());
    EXPECT_EQ(controller.statusAnchor(), yUp(QRectF(100, 0, 22, 22))) << "the tray's rectangle wins over the click";
    // A click position is still set, but a rectangle that is off every screen gives no anchor
    // rather than falling back to the click.
    item.rect = QRect(-500, -500, 22, 22);
    EXPECT_FALSE(controller.statusItemVisible()) << "off every screen";
    EXPECT_EQ(controller.statusAnchor(), std::nullopt);
    // Puts back a rectangle that counted as visible above, so the missing tray is the one reason
    // left for the refusal.
    item.rect = QRect(100, 0, 22, 22);
    item.trayAvailable = false;
    EXPECT_FALSE(controller.statusItemVisible()) << "no tray";
}

TEST_F(StatusItemFixture, closingTheMenuRegistersEscapeAgain)
{
    changeHooks(controller, [&](auto& hooks) { hooks.syncEscape = [this] { panel.calls.append(u"syncEscape"_s); }; });
    // Opening must not sync Escape; that happens once, when the menu hides, and by then the menu
    // no longer counts as being tracked.
    Q_EMIT controller.menu().aboutToShow();
    EXPECT_FALSE(panel.calls.contains(u"syncEscape"_s));
    Q_EMIT controller.menu().aboutToHide();
    EXPECT_EQ(panel.calls.count(u"syncEscape"_s), 1);
    EXPECT_FALSE(controller.menuTracking());
}
