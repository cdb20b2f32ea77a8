/*
 * Checks the panel window's controller: where the panel appears, who gets the keyboard, and what
 * is saved for the next run. `PanelRun` joins a real controller to the panel state harness over
 * one defaults file; showing or hiding goes through the state, whose hooks call back into the
 * controller. Frames from the controller have y growing upwards, while the widget's own geometry
 * has it growing downwards, so a top edge is y plus height in the first. The last test needs an X
 * server and runs twice on one file to see the place restored.
 */
#include "shell/MacPanelController.h"

#include "PanelStateHarness.h"
#include "design/MacAppearancePreferences.h"
#include "platform/UserDefaults.h"
#include "shell/CorvanePanel.h"
#include "shell/MacScreenSpace.h"
#include "shell/MacStripPrefs.h"
#include "support/HookChange.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// One run of the application's panel: its defaults file outlives the run, so a second run starts
// from what the first saved.
struct PanelRun {
    explicit PanelRun(const QString& file) : defaults(file)
    {
        // Takes the saved pin over into the state, which is how a second run on the same file
        // starts out pinned.
        panel.state.setPin(stripPrefs.pinned());
        // The controller's own operations; the harness's recorders answer for the rest.
        const MacPanelStateHooks own = controller.panelStateHooks();
        // Only these hooks are replaced, so calls such as pauseReview and stopPairing still land
        // in `panel.calls`.
        changeHooks(panel.state, [&own](MacPanelStateHooks& hooks) {
            hooks.raise = own.raise;
            hooks.raisePassively = own.raisePassively;
            hooks.hide = own.hide;
            hooks.canCommit = own.canCommit;
            hooks.canKeepPassiveReview = own.canKeepPassiveReview;
            hooks.confirmationInput = own.confirmationInput;
        });
        MacPanelHooks hooks;
        // Read at each call, so a test may set the anchor after the run is built but before the
        // panel is shown.
        hooks.statusAnchor = [this] { return anchor; };
        hooks.setPanelIsKey = [this](bool key) { panelIsKey = key; };
        controller.install(std::move(hooks));
    }

    QRectF visibleFrame() const { return MacScreenSpace::visibleFrames().first(); }

    // The order matters: the preferences are built on the defaults and the controller on
    // everything above it, and destruction goes the other way round.
    UserDefaults defaults;
    MacAppearancePreferences appearance{defaults};
    MacStripPrefs stripPrefs{defaults};
    PanelStateHarness panel;
    MacPanelController controller{panel.state, appearance, stripPrefs, panel.clock};
    std::optional<QRectF> anchor;
    bool panelIsKey = false;
};

struct PanelControllerFixture : ::testing::Test {
    QTemporaryDir folder;
    // Built from `folder`, so it has to be declared after it.
    QString file = folder.filePath(u"defaults.ini"_s);
};

bool onXcb()
{
    return QGuiApplication::platformName() == u"xcb";
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    // The false asks the server to create the atom when it does not exist yet. Replies are
    // allocated by the library and belong to the caller, hence the free() below.
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The first value of a 32-bit cardinal property; none when absent.
std::optional<uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window, const char* property)
{
    // Asks for a single 32-bit unit from the start of the property.
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, atomNamed(connection, property), XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<uint32_t> value;
    // An absent property still gives a reply, but with no type and no data, so both type and
    // length are checked before reading. The length is in bytes.
    if (reply && reply->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// The atoms of a window's _NET_WM_STATE, by name.
QStringList netWmState(xcb_connection_t* connection, xcb_window_t window)
{
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, atomNamed(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    QStringList names;
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes and an atom takes four of them; an absent property has length 0
        // and gives an empty list.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            // The name comes back without a closing zero, so its length is passed along when the
            // string is made.
            auto* name = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atoms[i]), nullptr);
            if (name)
                names.append(QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)));
            std::free(name);
        }
    }
    std::free(reply);
    return names;
}

}  // namespace

TEST_F(PanelControllerFixture, firstShowCreatesThePanelBelowTheStatusItem)
{
    PanelRun run(file);
    EXPECT_EQ(run.controller.panel(), nullptr) << "no window before the first show";
    const QRectF visible = run.visibleFrame();
    // The button rests on the top edge of the visible frame, as in a menu bar, 200 from its right
    // end to leave room for the panel.
    run.anchor = QRectF(visible.x() + visible.width() - 200, visible.y() + visible.height(), 22, 22);
    run.panel.state.show(MacPanelShowMode::show);
    ASSERT_NE(run.controller.panel(), nullptr);
    EXPECT_TRUE(run.controller.panel()->isVisible());
    EXPECT_TRUE(run.panel.state.focused());
    const QRectF frame = *run.controller.panelFrame();
    EXPECT_EQ(frame.size(), QSizeF(408, 560));
    EXPECT_EQ(frame.x() + frame.width(), run.anchor->x() + run.anchor->width()) << "right edges line up";
    // With y growing upwards, the panel's top is y plus height, and it lies 4 less than the
    // button's lower edge.
    EXPECT_EQ(frame.y() + frame.height(), run.anchor->y() - 4) << "4 below the button";
    EXPECT_EQ(run.controller.panel()->minimumSize(), QSize(340, 420));
}

TEST_F(PanelControllerFixture, aVisiblePanelKeepsItsPlaceAndAnOffScreenOneComesBack)
{
    PanelRun run(file);
    run.panel.state.show(MacPanelShowMode::show);
    CorvanePanel* panel = run.controller.panel();
    // The move is made on the widget, behind the controller's back, so it would show if the next
    // call placed the panel anew.
    panel->move(panel->pos() + QPoint(-30, 20));
    const QRect moved = panel->geometry();
    run.controller.showPanel(false);
    EXPECT_EQ(panel->geometry(), moved) << "a visible panel on a screen is not moved";

    // Far outside every screen, though still visible to Qt: being shown is not enough to keep the
    // place.
    panel->move(-5000, -5000);
    run.controller.showPanel(false);
    EXPECT_NE(panel->geometry(), QRect(-5000, -5000, moved.width(), moved.height()));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(panel->geometry()));
}

TEST_F(PanelControllerFixture, passiveShowDoesNotTakeTheKeyboard)
{
    PanelRun run(file);
    run.panel.state.show(MacPanelShowMode::passive);
    CorvanePanel* panel = run.controller.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->passive());
    EXPECT_FALSE(panel->canBecomeKey());
    EXPECT_FALSE(run.panel.state.focused());

    run.panel.state.show(MacPanelShowMode::show);
    EXPECT_FALSE(panel->passive()) << "an active show makes it a normal panel again";
    EXPECT_TRUE(run.panel.state.focused());
}

TEST_F(PanelControllerFixture, hidingAndClosingOrderThePanelOut)
{
    PanelRun run(file);
    QStringList calls;
    changeHooks(run.controller, [&](MacPanelHooks& hooks) {
        hooks.releaseEscape = [&] { calls.append(u"releaseEscape"_s); };
        hooks.cancelTalkAndVoice = [&] { calls.append(u"cancelTalkAndVoice"_s); };
    });
    run.panel.state.show(MacPanelShowMode::show);
    // Hiding gives Escape back and leaves talk alone; closing the window, tested below, also
    // cancels talk and stops pairing.
    run.panel.state.hidePanel();
    EXPECT_FALSE(run.controller.panel()->isVisible());
    EXPECT_FALSE(run.panel.state.focused());
    EXPECT_EQ(calls, QStringList{u"releaseEscape"_s});

    calls.clear();
    run.panel.state.show(MacPanelShowMode::show);
    // Showing may record calls of its own, so only those made by close() are compared.
    run.panel.calls.clear();
    run.controller.panel()->close();
    EXPECT_FALSE(run.panel.state.visible());
    EXPECT_FALSE(run.panel.state.focused());
    EXPECT_EQ(calls, (QStringList{u"releaseEscape"_s, u"cancelTalkAndVoice"_s}));
    EXPECT_EQ(run.panel.calls, QStringList{u"stopPairing"_s});
}

TEST_F(PanelControllerFixture, keyStatusReachesTheStateAndTheTalkController)
{
    PanelRun run(file);
    run.panel.state.show(MacPanelShowMode::show);
    run.panel.state.setSpeakerPickerOpen(true);
    // The signals are emitted by hand, so the test does not depend on a window manager's handing
    // out focus.
    Q_EMIT run.controller.panel()->becameKey();
    EXPECT_TRUE(run.panelIsKey);
    EXPECT_TRUE(run.panel.state.focused());
    Q_EMIT run.controller.panel()->resignedKey();
    EXPECT_FALSE(run.panelIsKey);
    EXPECT_FALSE(run.panel.state.focused());
    EXPECT_FALSE(run.panel.state.speakerPickerOpen());
    EXPECT_TRUE(run.panel.calls.contains(u"pauseReview"_s)) << "the countdown may not go on passively";

    bool menuOpen = true;
    changeHooks(run.controller, [&](MacPanelHooks& hooks) { hooks.menuTracking = [&] { return menuOpen; }; });
    // The first loss of the key cleared both the picker and the focus, so they are set again
    // before the second.
    run.panel.state.setSpeakerPickerOpen(true);
    run.panel.state.setFocused(true);
    Q_EMIT run.controller.panel()->resignedKey();
    EXPECT_TRUE(run.panel.state.focused()) << "losing the key to the status menu keeps the panel's state";
    EXPECT_TRUE(run.panel.state.speakerPickerOpen());
}

TEST_F(PanelControllerFixture, aNewScaleKeepsTheSavedSizeInProportion)
{
    PanelRun run(file);
    // Saved at scale 1.0 with no window created: 500 × 1.1 = 550 and 600 × 1.1 = 660, so the
    // scaling works on the stored size alone.
    run.stripPrefs.saveWindowSize(500, 600, 1.0);
    run.controller.applyUIScale(1.1);
    EXPECT_EQ(run.stripPrefs.windowSize(1.1), QSizeF(550, 660));
    EXPECT_EQ(run.controller.appliedUIScale(), 1.1);
}

TEST_F(PanelControllerFixture, aScreenTooSmallAndScaleRoundTripsLeaveTheSavedSizeAlone)
{
    PanelRun run(file);
    // Taller than the test screen, so the shown panel has to differ from the saved size.
    run.stripPrefs.saveWindowSize(820, 1100, 1.0);
    run.panel.state.show(MacPanelShowMode::show);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.controller.panel()));
    // Lets late resize events arrive; saving one of them would replace the user's size with the
    // fitted one.
    QCoreApplication::processEvents();
    EXPECT_LT(run.controller.panel()->height(), 1100) << "fitted to the test screen";
    EXPECT_EQ(run.stripPrefs.windowSize(1.0), QSizeF(820, 1100)) << "the fit for one screen is not the user's size";

    // Passes through 1.0 several times and ends on it. If the fitted size or a rounded one were
    // kept along the way, the last comparison would be off.
    for (const double scale : {1.1, 1.0, 0.9, 1.0, 1.1, 1.0})
        run.controller.applyUIScale(scale);
    QCoreApplication::processEvents();
    EXPECT_EQ(run.stripPrefs.windowSize(1.0), QSizeF(820, 1100));
}

TEST_F(PanelControllerFixture, pinningRemembersWhereThePanelIs)
{
    PanelRun run(file);
    run.panel.state.show(MacPanelShowMode::show);
    EXPECT_FALSE(run.stripPrefs.topLeft()) << "the program's own placement saves no point";
    const QRectF frame = *run.controller.panelFrame();
    run.panel.state.setPin(true);
    // Lets work put off by the pin change finish before the preferences are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(run.stripPrefs.pinned());
    // The saved point is the panel's top left corner with y growing upwards, hence y plus height.
    EXPECT_EQ(run.stripPrefs.topLeft(), QPointF(frame.x(), frame.y() + frame.height()));

    run.panel.state.setPin(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.stripPrefs.pinned());
    EXPECT_TRUE(run.panel.state.detached()) << "unpinned where it stands, it stays detached";
}

TEST_F(PanelControllerFixture, pinningAHiddenPanelTakesTheStripsPlaceOnlyWithoutASavedPoint)
{
    PanelRun run(file);
    run.panel.state.show(MacPanelShowMode::show);
    // Shown once and then hidden, so the window exists but has no place on screen to remember.
    run.panel.state.hidePanel();
    bool stripPinned = false;
    changeHooks(run.controller, [&](MacPanelHooks& hooks) {
        hooks.stripVisible = [] { return true; };
        hooks.stripFrame = [] { return std::optional(QRectF(300, 400, 300, 56)); };
        hooks.setStripPin = [&](bool pinned) { stripPinned = pinned; };
    });
    run.panel.state.setPin(true);
    QCoreApplication::processEvents();
    // The strip's top left: x 300 and y 400 + 56 = 456.
    EXPECT_EQ(run.stripPrefs.topLeft(), QPointF(300, 456));
    EXPECT_TRUE(stripPinned);

    run.panel.state.setPin(false);
    QCoreApplication::processEvents();
    // A saved point now exists while the strip stays where it was, so the second pinning shows
    // which of the two wins.
    run.stripPrefs.saveTopLeft({10, 500});
    run.panel.state.setPin(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(run.stripPrefs.topLeft(), QPointF(10, 500));
}

TEST_F(PanelControllerFixture, resizingByTheUserSavesTheFrame)
{
    PanelRun run(file);
    run.panel.state.setPin(true);
    QCoreApplication::processEvents();
    run.panel.state.show(MacPanelShowMode::show);
    // This resize does not come from the controller, so it counts as the user's, unlike the
    // program's own fitting, which is not saved.
    run.controller.panel()->resize(500, 620);
    EXPECT_EQ(run.stripPrefs.windowSize(1.0), QSizeF(500, 620));
    const QRectF frame = *run.controller.panelFrame();
    EXPECT_EQ(run.stripPrefs.topLeft(), QPointF(frame.x(), frame.y() + frame.height())) << "pinned: the point too";
}

// On the headless desktop's X server (CORVANE_TEST_QPA=xcb).
TEST_F(PanelControllerFixture, onX11ThePanelStaysAboveStickyWhenPinnedAndComesBackWhereItWas)
{
    if (!onXcb())
        GTEST_SKIP() << "needs a real X server: run with CORVANE_TEST_QPA=xcb";
    // Null on other platforms, which is why the skip comes first.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Declared outside the block, which destroys the first run before the second opens the same
    // file.
    QRect shown;
    {
        PanelRun run(file);
        bool unlocked = true;
        changeHooks(run.controller,
                    [&](MacPanelHooks& hooks) { hooks.screenKnownUnlocked = [&] { return unlocked; }; });
        run.panel.state.setPin(true);
        QCoreApplication::processEvents();
        run.panel.state.show(MacPanelShowMode::show);
        CorvanePanel* panel = run.controller.panel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        panel->setGeometry(QRect(200, 150, 450, 600));
        EXPECT_TRUE(waitUntil([&] { return panel->geometry() == QRect(200, 150, 450, 600); }))
            << "the window manager keeps the frame we set";
        // On every desktop: openbox has no sticky state, so the desktop number says it.
        const auto onAllDesktops = [&] {
            // All bits set is the desktop number that means every desktop. The property is read
            // anew at each call, so the lambda can be polled.
            return cardinal(x11->connection(), xcb_window_t(panel->winId()), "_NET_WM_DESKTOP") == 0xFFFFFFFFu;
        };
        EXPECT_TRUE(waitUntil(onAllDesktops));
        const QStringList state = netWmState(x11->connection(), xcb_window_t(panel->winId()));
        EXPECT_TRUE(state.contains(u"_NET_WM_STATE_ABOVE"_s)) << state.join(u' ').toStdString();
        EXPECT_TRUE(state.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s) && state.contains(u"_NET_WM_STATE_SKIP_PAGER"_s))
            << "an accessory's window: " << state.join(u' ').toStdString();
        EXPECT_TRUE(waitUntil([&] { return run.controller.panelUnobstructed(); }));

        QWidget cover;
        // Lies wholly within the panel, which spans 200 to 650 across and 150 to 750 down. It has
        // to stay on top itself, because the pinned panel is kept above normal windows.
        cover.setGeometry(250, 200, 200, 200);
        cover.setWindowFlag(Qt::WindowStaysOnTopHint);
        cover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
        EXPECT_TRUE(waitUntil([&] { return !run.controller.panelUnobstructed(); })) << "a window above covers it";
        // Taken away before the lock check, so that the cover cannot be the reason for the panel's
        // being obstructed there.
        cover.hide();
        run.panel.state.setPin(false);
        EXPECT_TRUE(waitUntil([&] { return !onAllDesktops(); })) << "unpinned: back on one desktop";
        run.panel.state.setPin(true);
        EXPECT_TRUE(waitUntil(onAllDesktops));
        unlocked = false;
        EXPECT_FALSE(run.controller.panelUnobstructed()) << "a screen that may be locked";

        // Noted while the panel is still shown; the second run is compared with it.
        shown = panel->geometry();
        run.panel.state.hidePanel();
        EXPECT_FALSE(panel->isVisible());
    }
    PanelRun next(file);
    EXPECT_TRUE(next.panel.state.pin());
    next.panel.state.show(MacPanelShowMode::show);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.controller.panel()));
    // The window manager applies the frame in its own time, so the place is polled before it is
    // compared.
    EXPECT_TRUE(waitUntil([&] { return next.controller.panel()->geometry() == shown; }));
    EXPECT_EQ(next.controller.panel()->geometry(), shown);
    const QStringList state = netWmState(x11->connection(), xcb_window_t(next.controller.panel()->winId()));
    EXPECT_TRUE(state.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s)) << state.join(u' ').toStdString();
}
