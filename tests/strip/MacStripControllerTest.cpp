/*
 * Drives the strip's and the floating panel's controllers against real windows, with screens
 * supplied through hooks and preferences kept in a temporary file. Most tests replace the window
 * system's input shape with a recording fake, so click-through is checked by the regions the
 * controller asks for. The controllers create their windows at the first show, so tests that look
 * at a window show it first, and anything set earlier must be picked up then. Pointer, focus and
 * exposure arrive through the event loop, which is why those checks wait instead of reading at
 * once. The two tests that ask the X server about its windows skip themselves on other platforms.
 */
#include "strip/MacStripController.h"

#include "platform/UserDefaults.h"
#include "shell/MacStripPrefs.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingWindow.h"
#include "shell/MacStripSurface.h"
#include "support/FakeInputShape.h"
#include "support/HookChange.h"
#include "support/WaitUntil.h"
#include "support/XcbWindowQuery.h"

#include "platform/X11InputShape.h"

#include <QCursor>
#include <QProcess>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Window frames are y-up points; the tests give the controllers their own screens.
class MacStripControllerTest : public ::testing::Test {
protected:
    // Declaration order matters: the defaults file lies in the folder and both preference objects
    // refer to the defaults, so they are built in this order and destroyed in reverse. A test gets
    // a fresh folder, so nothing saved carries over to the next one.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacStripPrefs stripPrefs{defaults};
    MacFloatingPrefs floatingPrefs{defaults};
    // Records the regions it is given in calls. An entry of nullopt means that no shape is set and
    // the whole window takes the pointer.
    FakeInputShape shape;
};

}  // namespace

// The place saved is the top left corner, while a y-up frame starts at the bottom left. The 56
// point height is therefore taken off: a saved (100, 500) gives a frame at y 500 - 56 = 444.
TEST_F(MacStripControllerTest, theStripGoesToItsSavedPlaceElseTheMainScreensTopRight)
{
    struct Case {
        const char* name;
        QList<QRectF> screens;
        std::optional<QPointF> saved;
        QRectF frame;
    };
    // With nothing saved the strip sits 8 points in from the top right: x = 1920 - 300 - 8 = 1612
    // and y = 1055 - 56 - 8 = 991. A saved x of 5000 is pulled back to the same 1612 while its y
    // is kept. Without screens the frame matches the same rule on an area of 1440 by 900.
    const Case cases[] = {
        {"nothingSaved", {QRectF(0, 0, 1920, 1055)}, std::nullopt, QRectF(1612, 991, 300, 56)},
        {"noScreens", {}, std::nullopt, QRectF(1132, 836, 300, 56)},
        {"savedInside", {QRectF(0, 0, 1920, 1055)}, QPointF(100, 500), QRectF(100, 444, 300, 56)},
        {"savedOffScreen", {QRectF(0, 0, 1920, 1055)}, QPointF(5000, 500), QRectF(1612, 444, 300, 56)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one defaults file, so a row without a saved place has to clear what an
        // earlier row may have left.
        if (c.saved)
            stripPrefs.saveTopLeft(*c.saved);
        else
            defaults.remove(MacStripPrefs::WindowTopLeftKey);
        MacStripController strip(stripPrefs, {}, shape);
        changeHooks(strip, [&](auto& hooks) {
            hooks.visibleScreens = [&c] { return c.screens; };
        });
        MacFloatingWindow window(MacStripController::StripSize);
        strip.placeWindow(window);
        EXPECT_EQ(window.frame(), c.frame);
    }
}

// Walks one strip through pinning before it has a window, showing, unpinning and hiding. At each
// stage the stored preference, the model and the window must agree.
TEST_F(MacStripControllerTest, showingHidingAndPinningKeepTheModelInStep)
{
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); }, shape);
    changeHooks(strip, [&](auto& hooks) {
        hooks.visibleScreens = [] { return QList<QRectF>{QRectF(0, 0, 1920, 1055)}; };
    });
    // The window is created by show, not by the constructor, so callers must expect null until
    // then.
    EXPECT_EQ(strip.window(), nullptr);

    strip.setPinned(true);  // before the window exists: stored and published only
    EXPECT_TRUE(stripPrefs.pinned());
    EXPECT_TRUE(strip.model().pinned());

    strip.show(false);
    ASSERT_NE(strip.window(), nullptr);
    EXPECT_TRUE(strip.window()->isVisible());
    // The pin set before the window existed is applied as the window is made; without that the
    // strip would open at the unpinned level.
    EXPECT_EQ(strip.window()->level(), MacFloatingWindow::PinnedLevel);
    EXPECT_EQ(strip.window()->collectionBehaviour(), MacFloatingWindow::PinnedBehaviour);
    EXPECT_NE(strip.window()->findChild<QLabel*>(), nullptr);

    strip.setPinned(false);
    // Falling back to true makes a missing or unreadable value fail as well: the unpinned state
    // has to be written, not merely left out.
    EXPECT_FALSE(defaults.boolValue(MacStripPrefs::WindowPinnedKey).valueOr(true));
    EXPECT_EQ(strip.window()->level(), MacFloatingWindow::UnpinnedLevel);
    EXPECT_EQ(strip.window()->collectionBehaviour(), MacStripController::UnpinnedBehaviour);

    // Hover is set by hand to show that hide clears it itself. Otherwise the model would still
    // claim a pointer over a strip that is gone.
    strip.model().setHovering(true);
    strip.hide();
    EXPECT_FALSE(strip.window()->isVisible());
    EXPECT_FALSE(strip.model().hovering());
    EXPECT_FALSE(strip.model().onScreen());
}

// The panel's default place is its top left corner, 24 points in from the left and the top, so
// sizes grow downwards. On a height of 875 the top edge is at 851: compact starts at 851 - 80 =
// 771, large at 851 - 152 = 699.
TEST_F(MacStripControllerTest, theFloatingPanelHangsFromItsPlaceWithoutShrinking)
{
    struct Case {
        const char* name;
        QList<QRectF> screens;
        MacFloatingPrefs::Size size;
        QRectF frame;
    };
    // The last row's screen is smaller than the panel. The size stays 268 by 80 and the frame is
    // held 8 points in from the left and bottom edges, running past the other two.
    const Case cases[] = {
        {"compactOnAScreen", {QRectF(0, 0, 1440, 875)}, MacFloatingPrefs::Size::compact, QRectF(24, 771, 268, 80)},
        {"largeOnAScreen", {QRectF(0, 0, 1440, 875)}, MacFloatingPrefs::Size::large, QRectF(24, 699, 332, 152)},
        {"noScreens", {}, MacFloatingPrefs::Size::compact, QRectF(24, 796, 268, 80)},
        {"tinyScreenKeepsTheSize", {QRectF(0, 0, 200, 60)}, MacFloatingPrefs::Size::compact, QRectF(8, 8, 268, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacFloatingController floating(floatingPrefs, {}, shape);
        changeHooks(floating, [&](auto& hooks) {
            hooks.visibleScreens = [&c] { return c.screens; };
        });
        MacFloatingWindow window(MacFloatingController::windowSize(c.size));
        floating.placeWindow(window, c.size);
        EXPECT_EQ(window.frame(), c.frame);
    }
}

// The view reports rectangles measured down from the top; the controller keeps them measured up
// from the bottom, as y = height - top - rectangle height. In the 80 point compact panel the pin
// becomes 80 - 10 - 26 = 44. The face stays at 12 because it is centred, so the pin is the one
// that proves the flip.
TEST_F(MacStripControllerTest, reportedTargetsTurnIntoWindowCoordinatesOnce)
{
    MacFloatingController floating(floatingPrefs, {}, shape);
    floating.updateTargets({QRectF(18, 12, 56, 56), QRectF(232, 10, 26, 26)});
    EXPECT_EQ(floating.targets().face, QRectF(18, 12, 56, 56));
    EXPECT_EQ(floating.targets().pin, QRectF(232, 44, 26, 26));

    // Changing the size drops the old targets, since they were flipped with the old height. Until
    // the view reports again there are none.
    floating.setSize(MacFloatingPrefs::Size::large);
    EXPECT_EQ(floating.targets(), MacFloatingController::Targets());
    EXPECT_EQ(floatingPrefs.size(), MacFloatingPrefs::Size::large);
    // Now the height is 152, so the face lands at 152 - 12 - 100 = 40. A target that was not
    // reported stays unset rather than becoming an empty rectangle.
    floating.updateTargets({QRectF(18, 12, 100, 100), std::nullopt});
    EXPECT_EQ(floating.targets().face, QRectF(18, 40, 100, 100));
    EXPECT_EQ(floating.targets().pin, std::nullopt);
}

// Pinning comes from the preference set before the controller exists. A pinned panel ignores the
// mouse as a window, yet two hotspots remain for it.
TEST_F(MacStripControllerTest, theFloatingPanelShowsWithItsPinningAndForwardsItsActions)
{
    floatingPrefs.setPinned(true);
    MacFloatingController floating(floatingPrefs, {}, shape);
    int faces = 0;
    changeHooks(floating, [&](auto& hooks) {
        hooks.visibleScreens = [] { return QList<QRectF>{QRectF(0, 0, 1440, 875)}; };
        hooks.faceAction = [&faces] { ++faces; };
    });
    floating.show(false);
    ASSERT_NE(floating.window(), nullptr);
    EXPECT_TRUE(floating.window()->isVisible());
    EXPECT_EQ(floating.window()->level(), MacFloatingWindow::PinnedLevel);
    EXPECT_TRUE(floating.window()->ignoresMouseEvents());
    EXPECT_EQ(floating.hotspots().size(), 2);
    // Calls the hook as a view would, through the model; the controller must pass it on to its own
    // faceAction.
    floating.model().hooks().face();
    EXPECT_EQ(faces, 1);
}

// Hover has two sources: the surface reports it while unpinned, and the click-through follows the
// pointer once the strip is pinned. Both have to end in the same model flag.
TEST_F(MacStripControllerTest, theStripSurfaceIsRoundedAndReportsHoverOnlyWhileUnpinned)
{
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); }, shape);
    changeHooks(strip, [&](auto& hooks) { hooks.visibleScreens = [] { return QList<QRectF>{QRectF(0, 0, 800, 600)}; }; });
    // Parks the pointer in the bottom left corner, away from the strip at the top right, so that
    // hovering starts out false.
    QCursor::setPos(0, 599);
    strip.show(false);
    MacFloatingWindow* window = strip.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* surface = window->findChild<MacStripSurface*>();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->mask().contains(QPoint(0, 0))) << "the corner is clipped";
    // (150, 28) is the centre of the 300 by 56 strip, well clear of the rounded corners.
    EXPECT_TRUE(surface->mask().contains(QPoint(150, 28)));
    EXPECT_NE(surface->findChild<QLabel*>(), nullptr) << "the content lies inside the surface";

    QCursor::setPos(window->geometry().center());
    EXPECT_TRUE(waitUntil([&] { return strip.model().hovering(); }));
    QCursor::setPos(0, 599);
    EXPECT_TRUE(waitUntil([&] { return !strip.model().hovering(); }));

    strip.setPinned(true);
    EXPECT_TRUE(strip.clickThrough().active);
    QCursor::setPos(window->geometry().center());
    EXPECT_TRUE(waitUntil([&] { return strip.model().hovering(); })) << "the click-through follows the pointer";
    QCursor::setPos(0, 599);
    EXPECT_TRUE(waitUntil([&] { return !strip.model().hovering(); }));
}

// Clicks pass through the strip only while it is pinned and shown, except over its content's
// regions grown by 3 points.
TEST_F(MacStripControllerTest, clickThroughHoldsOnlyWhilePinnedAndShown)
{
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); }, shape);
    changeHooks(strip, [&](auto& hooks) { hooks.visibleScreens = [] { return QList<QRectF>{QRectF(0, 0, 1920, 1055)}; }; });
    // Growing by 3 on each side moves the origin by -3 and adds 6 to the size: (250, 20, 30, 20)
    // becomes (247, 17, 36, 26).
    const QRegion grown = QRegion(7, 7, 26, 26) + QRegion(247, 17, 36, 26);
    strip.model().hooks().regions({{10, 10, 20, 20}, {250, 20, 30, 20}});
    // Showing and hiding once gives the strip its window while unpinned. The calls made on the way
    // are then cleared, so that pinning it hidden can be seen to make none.
    strip.show(false);
    strip.hide();
    shape.calls.clear();

    strip.setPinned(true);
    EXPECT_FALSE(strip.clickThrough().active) << "pinning a hidden strip leaves clicks alone";
    EXPECT_TRUE(shape.calls.isEmpty());
    strip.show(false);
    EXPECT_TRUE(strip.clickThrough().active);
    EXPECT_TRUE(strip.clickThrough().tracksHover());
    ASSERT_FALSE(shape.calls.isEmpty());
    // The regions were reported before the first show and must have been kept for this moment.
    EXPECT_EQ(shape.calls.last(), grown);

    const qsizetype applied = shape.calls.size();
    strip.model().hooks().regions({{10, 10, 20, 20}, {250, 20, 30, 20}});
    EXPECT_EQ(shape.calls.size(), applied) << "the same regions again change nothing";
    strip.model().hooks().regions({{10, 10, 20, 20}});
    EXPECT_EQ(shape.calls.last(), QRegion(7, 7, 26, 26));

    strip.setPinned(false);
    EXPECT_EQ(shape.calls.last(), std::nullopt) << "unpinned, the whole strip takes the pointer";
    strip.setPinned(true);
    // Unpinning lifted the shape but did not forget the regions, so pinning again restores the
    // latest ones without a new report.
    EXPECT_EQ(shape.calls.last(), QRegion(7, 7, 26, 26));
    strip.hide();
    // Hiding lifts the shape too, although the strip stays pinned.
    EXPECT_EQ(shape.calls.last(), std::nullopt);
    EXPECT_FALSE(strip.clickThrough().active);
    EXPECT_FALSE(strip.clickThrough().tracksHover());
}

// Frames the controller sets are not saved; moves of the user's are, and Alt+arrows move the strip
// onto the screen and save the new place.
TEST_F(MacStripControllerTest, onlyTheUsersMovesAndNudgesAreSaved)
{
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); }, shape);
    const QRectF screen(0, 0, 1920, 1055);
    changeHooks(strip, [&](auto& hooks) { hooks.visibleScreens = [screen] { return QList<QRectF>{screen}; }; });
    strip.show(false);
    MacFloatingWindow* window = strip.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    strip.placeWindow(*window);
    // Lets pending move events arrive before looking for a saved place; a wrong save would
    // otherwise come too late to be noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults.contains(MacStripPrefs::WindowTopLeftKey)) << "show and placeWindow never save";

    // Qt positions grow downwards, but a purely sideways move avoids the difference: x goes from
    // 1612 to 1512, and the saved top is 991 + 56 = 1047.
    window->move(window->pos() - QPoint(100, 0));  // as a drag would
    ASSERT_TRUE(waitUntil([&] { return defaults.contains(MacStripPrefs::WindowTopLeftKey); }));
    EXPECT_EQ(stripPrefs.topLeft(), QPointF(1512, 1047));

    // Alt with an arrow moves by 10 points, 1512 to 1522, and saves at once without waiting for
    // the event loop.
    QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(window->frame(), QRectF(1522, 991, 300, 56));
    EXPECT_EQ(stripPrefs.topLeft(), QPointF(1522, 1047));
    // With Shift the step is 40: two presses go from 1522 through 1562 to 1602. A third would
    // reach 1642 and is held at 1920 - 300 - 8 = 1612.
    QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->frame(), QRectF(1602, 991, 300, 56));
    QTest::keyClick(window, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->frame(), QRectF(1612, 991, 300, 56)) << "never past 8 points inside the screen";
    EXPECT_EQ(stripPrefs.topLeft(), QPointF(1612, 1047));
    QTest::keyClick(window, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(window->frame(), QRectF(1612, 991, 300, 56)) << "already 8 points below the top";
    // Down lowers the y-up value: 991 - 10 = 981.
    QTest::keyClick(window, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(window->frame(), QRectF(1612, 981, 300, 56));
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(window->frame(), QRectF(1612, 981, 300, 56)) << "an arrow without Alt moves nothing";
}

TEST_F(MacStripControllerTest, ctrlWExpandsAndEscapeGivesUpFocus)
{
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); }, shape);
    int expands = 0;
    changeHooks(strip, [&](auto& hooks) {
        hooks.visibleScreens = [] { return QList<QRectF>{QRectF(0, 0, 1920, 1055)}; };
        hooks.expand = [&expands] { ++expands; };
    });
    // Asks for focus this time, as keys go to the active window. The key flag follows activation,
    // which the window system grants later, hence the wait.
    strip.show(true);
    MacFloatingWindow* window = strip.window();
    ASSERT_TRUE(waitUntil([&] { return strip.model().key(); }));

    // Modifiers must match exactly, so the count stays at 0 with Shift held too.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(expands, 0) << "Ctrl+Shift+W is another key";
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(expands, 1);

    // Escape hands focus back but leaves the strip on the screen; the wait covers both the model's
    // flag and the window's own activation.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !strip.model().key() && !window->isActiveWindow(); }));
    EXPECT_TRUE(strip.model().onScreen() || waitUntil([&] { return strip.model().onScreen(); }));
    strip.releaseFocus();
    EXPECT_TRUE(window->isVisible()) << "a strip that is not key stays as it is";
}

TEST_F(MacStripControllerTest, onX11TaskbarsAndPagersSkipTheStripAndTheFloatingPanel)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server: run with CORVANE_TEST_QPA=xcb";
    MacStripController strip(stripPrefs, {}, shape);
    MacFloatingController floating(floatingPrefs, {}, shape);
    // Reads the state from the X server rather than from Qt's flags, because that is what taskbars
    // and pagers look at.
    const auto skipped = [](const QWidget* window) {
        const QStringList state = XcbWindowQuery::states(*window);
        return state.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s) && state.contains(u"_NET_WM_STATE_SKIP_PAGER"_s);
    };
    strip.show(false);
    floating.show(false);
    EXPECT_TRUE(waitUntil([&] { return skipped(strip.window()) && skipped(floating.window()); }));
    // A window the manager let go of loses its state: it is set again as the window maps.
    strip.hide();
    // The panel is hidden through its window, not its controller, so the state has to return on
    // mapping whichever way the window was hidden.
    floating.window()->hide();
    strip.show(false);
    floating.show(false);
    EXPECT_TRUE(waitUntil([&] { return strip.window()->isVisible() && skipped(strip.window()) && skipped(floating.window()); }))
        << "shown again, still skipped; strip: "
        << XcbWindowQuery::states(*strip.window()).join(u' ').toStdString()
        << "; floating: " << XcbWindowQuery::states(*floating.window()).join(u' ').toStdString();
}

namespace {

// A window beneath the strip that counts the clicks it gets.
class ClickCounter final : public QWidget {
public:
    int clicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

}  // namespace

// Checks on a live X server what the fake shape cannot: that the server holds the region and that
// a real click falls through to the window beneath. The shape object is declared before the strip
// that uses it, so it outlives the strip.
TEST_F(MacStripControllerTest, onX11ThePinnedStripFloatsOnEveryDesktopAndLetsBareClicksThrough)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server: run with CORVANE_TEST_QPA=xcb";
    X11InputShape x11Shape;
    ASSERT_TRUE(x11Shape.available());
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); }, x11Shape);
    strip.setPinned(true);
    strip.model().hooks().regions({{250, 14, 28, 28}});
    strip.show(false);
    MacFloatingWindow* window = strip.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The X server counts in device pixels and the strip in points, so the expected rectangles are
    // scaled by this ratio.
    const qreal ratio = window->devicePixelRatio();
    // A desktop number of 0xFFFFFFFF means all desktops in the window manager protocol. The
    // manager acts in its own time, so the state is polled.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList states = XcbWindowQuery::states(*window);
        return states.contains(u"_NET_WM_STATE_ABOVE"_s) && XcbWindowQuery::desktop(*window) == 0xFFFFFFFFu;
    })) << XcbWindowQuery::states(*window).join(u' ').toStdString();
    // The reported (250, 14, 28, 28) grows to (247, 11, 34, 34) before scaling.
    EXPECT_TRUE(waitUntil([&] {
        return XcbWindowQuery::inputShape(*window) == QList<QRect>{QRect(247 * ratio, 11 * ratio, 34 * ratio, 34 * ratio)};
    })) << "the reported region grown by 3 points";

    ClickCounter beneath;
    beneath.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    beneath.setGeometry(window->geometry().adjusted(-20, 0, 0, 20));  // all on the screen, where the manager leaves it
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    // The window beneath was shown later and may have been put on top; without raising the strip
    // the click could reach it without passing through anything.
    window->raise();
    // The manager's frame around the strip lets the pointer through where the strip does.
    EXPECT_TRUE(waitUntil([&] {
        const QList<QRect> frame = XcbWindowQuery::frameInputShape(*window);
        return frame.size() == 1 && frame[0].width() == 34 * ratio;
    })) << XcbWindowQuery::frameInputShape(*window).size();
    // x 120 is left of the region that starts at 247, so the click lands where the strip lets the
    // pointer through.
    const QPoint bare = window->mapToGlobal(QPoint(120, 28));
    // The click has to come from the server: one sent by QTest goes straight to a widget and never
    // meets the input shape. If the tool cannot run, the wait below fails.
    QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(bare.x()), QString::number(bare.y()), u"click"_s, u"1"_s});
    EXPECT_TRUE(waitUntil([&] { return beneath.clicks == 1; })) << "a click on a bare part reaches the window beneath";

    // Unpinning must undo all three: the sticky state, the all-desktops number and the shape,
    // which returns to the full window.
    strip.setPinned(false);
    EXPECT_TRUE(waitUntil([&] {
        const QStringList states = XcbWindowQuery::states(*window);
        return !states.contains(u"_NET_WM_STATE_STICKY"_s) && XcbWindowQuery::desktop(*window) != 0xFFFFFFFFu
               && XcbWindowQuery::inputShape(*window) == QList<QRect>{QRect(QPoint(0, 0), window->size() * ratio)};
    })) << "unpinned: on one desktop, the whole strip takes the pointer";

    strip.hide();
    strip.setPinned(true);
    spinUntil([] { return false; }, std::chrono::milliseconds(200));  // time for a shape to arrive, were one sent
    EXPECT_EQ(XcbWindowQuery::inputShape(*window), QList<QRect>{QRect(QPoint(0, 0), window->size() * ratio)})
        << "pinning a hidden strip leaves no shape until it shows";
    // Showing applies the pinning that was only stored while hidden; the width of 34 shows that
    // the same region is back.
    strip.show(false);
    EXPECT_TRUE(waitUntil([&] { return XcbWindowQuery::inputShape(*window).size() == 1 && XcbWindowQuery::inputShape(*window)[0].width() == 34 * ratio; }));
}
