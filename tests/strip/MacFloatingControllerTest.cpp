/*
 * Checks the floating panel from its controller outward: which parts of it take the pointer, what
 * clicks and keys do, and when its place is saved. A test sets the prefs, shows the panel and
 * compares its frame, hotspots or last input shape with figures worked out by hand. Hotspots and
 * frames count y upwards, while widget points and input regions count it downwards, so some places
 * appear in both forms. The two tests that need a real X server skip themselves elsewhere, and the
 * last test checks the window's tool tips without a controller.
 */
#include "strip/MacFloatingController.h"

#include "platform/UserDefaults.h"
#include "platform/X11InputShape.h"
#include "strip/MacFloatingGrip.h"
#include "strip/MacFloatingWindow.h"
#include "support/FakeInputShape.h"
#include "support/HookChange.h"
#include "shell/MacScreenSpace.h"
#include "shell/YUpRect.h"
#include "support/WaitUntil.h"
#include "support/XcbWindowQuery.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;

namespace {

using Size = MacFloatingPrefs::Size;

const QRectF Screen(0, 0, 1440, 875);

// A floating panel on one screen whose face actions are counted; frames are y-up points.
class MacFloatingControllerTest : public ::testing::Test {
protected:
    MacFloatingControllerTest()
    {
        // A fixed screen makes the frames in the tests independent of the machine that runs them.
        changeHooks(floating, [this](auto& hooks) {
            hooks.visibleScreens = [] { return QList<QRectF>{Screen}; };
            hooks.faceAction = [this] { ++faces; };
        });
    }

    // The centre of a y-up window rectangle, in the window's widget coordinates.
    QPoint widgetPoint(const QRectF& rect) const
    {
        // The flip uses the window's present height: the compact pin's centre at (245, 57) becomes
        // (245, 23) in a window 80 high. There is no window before the first show, so that must
        // come first.
        const double height = floating.window()->frame().height();
        return QPoint(int(rect.center().x()), int(height - rect.center().y()));
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacFloatingPrefs prefs{defaults};
    FakeInputShape shape;
    // Declared after prefs and shape, which it is given, so it is built after them and destroyed
    // before them.
    MacFloatingController floating{prefs, [](MacFloatingModel&, MacFloatingPrefs&) { return new QLabel(u"face"_s); }, shape};
    int faces = 0;
};

}  // namespace

// Pinned and shown, the panel takes the pointer over its face and its pin only: where the content
// reports them, else at the fallback places of its size.
TEST_F(MacFloatingControllerTest, pinnedHotspotsAreTheFaceAndThePinAndTheInputShapeIsExactlyThose)
{
    struct Case {
        const char* name;
        Size size;
        QRectF face;
        QRectF pin;
    };
    const Case cases[] = {
        {"compact", Size::compact, {18, 12, 56, 56}, {232, 44, 26, 26}},
        {"large", Size::large, {18, 40, 100, 100}, {296, 116, 26, 26}},
    };
    prefs.setPinned(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        floating.setSize(c.size);
        floating.show(false);
        EXPECT_EQ(floating.hotspots(), (QList<QRectF>{c.face, c.pin}));
        const double height = MacFloatingController::windowSize(c.size).height();
        // Turns a y-up rectangle into the y-down region that the input shape is given: in the
        // compact height of 80 the pin's y of 44 becomes 80 - 44 - 26 = 10.
        const auto yDown = [height](const QRectF& r) { return QRegion(r.x(), height - r.y() - r.height(), r.width(), r.height()); };
        ASSERT_FALSE(shape.calls.isEmpty());
        EXPECT_EQ(shape.calls.last(), yDown(c.face) + yDown(c.pin));
        floating.close();
        EXPECT_TRUE(floating.hotspots().isEmpty()) << "hidden, no hotspots";
        // An empty region takes no pointer at all, unlike std::nullopt, which stands for no
        // restriction.
        EXPECT_EQ(shape.calls.last(), QRegion()) << "hidden and pinned, nothing takes the pointer";
    }

    floating.setSize(Size::compact);
    floating.show(false);
    // Targets are reported y-down: the face at y 14, 50 high, comes back as 80 - 14 - 50 = 16, and
    // the pin at y 10 as 80 - 10 - 26 = 44.
    floating.updateTargets({QRectF(20, 14, 50, 50), QRectF(230, 10, 26, 26)});
    EXPECT_EQ(floating.hotspots(), (QList<QRectF>{{20, 16, 50, 50}, {230, 44, 26, 26}})) << "reported targets win";
    floating.setSize(Size::large);
    EXPECT_EQ(floating.hotspots(), (QList<QRectF>{{18, 40, 100, 100}, {296, 116, 26, 26}}))
        << "a new size drops the targets until the content reports again";
}

TEST_F(MacFloatingControllerTest, aClickOnTheFaceRunsTheFaceActionAndOneOnThePinUnpins)
{
    prefs.setPinned(true);
    floating.show(false);
    MacFloatingWindow* window = floating.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Both points are taken while the panel is pinned, since hotspots() is empty once it is not.
    const QPoint face = widgetPoint(floating.hotspots()[0]);
    const QPoint pin = widgetPoint(floating.hotspots()[1]);
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, face);
    EXPECT_EQ(faces, 1);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, face);
    // x 150 lies in the gap between the face, which ends at 74, and the pin, which starts at 232.
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, QPoint(150, 40));
    EXPECT_EQ(faces, 1) << "a press dragged out and released runs nothing";
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, face);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, pin);
    EXPECT_EQ(faces, 1) << "nor does one released over the other hotspot";
    EXPECT_TRUE(prefs.pinned());

    // Set by hand, so that the checks below can tell unpinning, which keeps the hover, from
    // pinning, which clears it.
    floating.model().setHovering(true);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pin);
    EXPECT_FALSE(prefs.pinned());
    // A missing key would read as true here, so this passes only if false was really stored.
    EXPECT_FALSE(defaults.boolValue(MacFloatingPrefs::PinnedKey).valueOr(true));
    EXPECT_TRUE(floating.hotspots().isEmpty());
    EXPECT_EQ(shape.calls.last(), std::nullopt) << "unpinned, the whole panel takes the pointer";
    EXPECT_EQ(window->level(), MacFloatingWindow::UnpinnedLevel);
    EXPECT_EQ(window->collectionBehaviour(), MacFloatingController::UnpinnedBehaviour);
    EXPECT_TRUE(floating.model().hovering()) << "unpinning keeps the hover";
    EXPECT_NE(window->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, face);
    EXPECT_EQ(faces, 1) << "unpinned, the face is the content's";

    floating.togglePin();
    EXPECT_TRUE(prefs.pinned());
    EXPECT_FALSE(floating.model().hovering()) << "pinning clears the hover";
    EXPECT_EQ(floating.hotspots().size(), 2);
    EXPECT_EQ(window->level(), MacFloatingWindow::PinnedLevel);
}

TEST_F(MacFloatingControllerTest, theModelsActionsReachTheController)
{
    // An empty content builder is enough for a controller that is never shown. It shares the
    // fixture's prefs, so its toggles land in the same store.
    MacFloatingController unshown(prefs, {}, shape);
    unshown.model().hooks().togglePin();
    EXPECT_TRUE(defaults.boolValue(MacFloatingPrefs::PinnedKey).valueOr(false));
    EXPECT_EQ(unshown.window(), nullptr) << "toggling the pin of a panel never shown only writes the flag";
    unshown.model().hooks().toggleSize();
    EXPECT_EQ(defaults.stringValue(MacFloatingPrefs::SizeKey).valueOr(QString()), u"large"_s);

    prefs.setShown(true);
    floating.show(true);
    floating.model().hooks().close();
    EXPECT_FALSE(floating.window()->isVisible());
    EXPECT_FALSE(defaults.boolValue(MacFloatingPrefs::ShownKey).valueOr(true));
}

TEST_F(MacFloatingControllerTest, ctrlWClosesAndEscapeGivesUpFocus)
{
    prefs.setShown(true);
    prefs.setPinned(true);
    floating.show(true);
    MacFloatingWindow* window = floating.window();
    // Focus arrives some time after show, and until then Escape would have nothing to give up.
    ASSERT_TRUE(waitUntil([&] { return floating.model().key(); }));

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !floating.model().key(); }));
    EXPECT_EQ(floating.hotspots().size(), 2) << "pinned, the hotspots come back";
    floating.releaseFocus();
    EXPECT_TRUE(window->isVisible()) << "a panel that is not key stays as it is";

    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->isVisible()) << "Ctrl+Shift+W is another key";
    EXPECT_TRUE(prefs.shown());
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(defaults.boolValue(MacFloatingPrefs::ShownKey).valueOr(true));
    EXPECT_TRUE(floating.hotspots().isEmpty());
}

TEST_F(MacFloatingControllerTest, onlyTheUsersMovesAndNudgesAreSaved)
{
    floating.show(false);
    MacFloatingWindow* window = floating.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The default place is 24 from the left and 24 below the top: 875 - 24 - 80 = 771.
    EXPECT_EQ(window->frame(), QRectF(24, 771, 268, 80));
    floating.placeWindow(*window, Size::compact);
    floating.setSize(Size::large);
    floating.setSize(Size::compact);
    // Move events still queued from the calls above are delivered first, or a save they caused
    // would come too late to be seen.
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults.contains(MacFloatingPrefs::TopLeftKey)) << "show, placeWindow and sizes never save";

    // A nudge is 10, or 40 with Shift. From 851 the top would reach 891, so it stops at 875 - 8 =
    // 867, which puts the bottom at 787.
    QTest::keyClick(window, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->frame(), QRectF(24, 787, 268, 80)) << "40 up, but never closer than 8 to the top";
    // The saved point is the top left corner, while the frame starts at the bottom left: 787 + 80
    // = 867.
    EXPECT_EQ(prefs.topLeft(), QPointF(24, 867));
    QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(window->frame(), QRectF(14, 787, 268, 80));
    QTest::keyClick(window, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->frame(), QRectF(14, 747, 268, 80));
    EXPECT_EQ(prefs.topLeft(), QPointF(14, 827));

    window->move(window->pos() + QPoint(100, 0));  // as a drag would
    // The save may follow the move with a delay, so it is waited for. x goes from 14 to 114 and
    // the top stays at 827.
    EXPECT_TRUE(waitUntil([&] { return prefs.topLeft() == QPointF(114, 827); }));
}

// The grip hands the press to the window manager's move; the move that follows is saved.
TEST_F(MacFloatingControllerTest, onX11AGripDragMovesThePanelAndSavesItsPlace)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server: run with CORVANE_TEST_QPA=xcb";
    // The window manager moves the panel on the real screens, so the fixture's fixed one gives way
    // to them.
    changeHooks(floating, [](auto& hooks) { hooks.visibleScreens = &MacScreenSpace::visibleFrames; });
    floating.show(false);
    MacFloatingWindow* window = floating.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* grip = new MacFloatingGrip("MacFloating", window);
    grip->setGeometry(2, 4, 16, 24);
    // Qt does not show a child added to a visible window by itself, and raise() puts it above the
    // content so that it gets the press.
    grip->show();
    grip->raise();
    EXPECT_EQ(grip->cursor().shape(), Qt::OpenHandCursor);
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults.contains(MacFloatingPrefs::TopLeftKey));
    const QRectF before = window->frame();

    const QPoint start = grip->mapToGlobal(grip->rect().center());
    // xdotool sends its events through the X server. Those of QTest stay inside Qt, so the window
    // manager would not see the press.
    const auto xdotool = [](QStringList arguments) { return QProcess::execute(u"xdotool"_s, arguments) == 0; };
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(start.x()), QString::number(start.y()), u"mousedown"_s, u"1"_s}));
    QTest::qWait(200);
    for (int step = 1; step <= 10; ++step) {
        xdotool({u"mousemove"_s, QString::number(start.x() + 12 * step), QString::number(start.y() + 8 * step)});
        QTest::qWait(20);
    }
    xdotool({u"mouseup"_s, u"1"_s});
    ASSERT_TRUE(waitUntil([&] { return window->frame() != before && prefs.topLeft(); }));
    // The last moves may still be arriving, so the two are compared until the saved point has
    // caught up with the frame.
    EXPECT_TRUE(waitUntil([&] { return prefs.topLeft() == yup::topLeft(window->frame()); }))
        << "the place saved is where the drag left the panel";
}

TEST_F(MacFloatingControllerTest, onX11ThePinnedPanelTakesThePointerOnlyOverItsFaceAndPin)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server: run with CORVANE_TEST_QPA=xcb";
    X11InputShape x11Shape;
    ASSERT_TRUE(x11Shape.available());
    MacFloatingController pinned(prefs, [](MacFloatingModel&, MacFloatingPrefs&) { return new QLabel(u"face"_s); }, x11Shape);
    int clicks = 0;
    changeHooks(pinned, [&clicks](auto& hooks) { hooks.faceAction = [&clicks] { ++clicks; }; });
    prefs.setPinned(true);
    pinned.show(false);
    MacFloatingWindow* window = pinned.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The server counts in device pixels, so the widget figures below are multiplied by this
    // ratio.
    const qreal r = window->devicePixelRatio();
    // The server keeps a region as bands: compared as regions.
    const auto joined = [](const QList<QRect>& rects) {
        QRegion region;
        for (const QRect& rect : rects)
            region += rect;
        return region;
    };
    const auto shapeIs = [&](QList<QRect> expected) {
        return waitUntil([&] { return joined(XcbWindowQuery::inputShape(*window)) == joined(expected); });
    };
    EXPECT_TRUE(shapeIs({QRect(18 * r, 12 * r, 56 * r, 56 * r), QRect(232 * r, 10 * r, 26 * r, 26 * r)}));
    EXPECT_TRUE(waitUntil([&] { return XcbWindowQuery::states(*window).contains(u"_NET_WM_STATE_ABOVE"_s); }));
    EXPECT_TRUE(waitUntil([&] { return joined(XcbWindowQuery::frameInputShape(*window)) == joined(XcbWindowQuery::inputShape(*window)); }))
        << "the manager's frame lets the pointer through where the panel does";
    pinned.setSize(Size::large);
    // In the large height of 152 the face still starts 152 - 40 - 100 = 12 from the top and the
    // pin 152 - 116 - 26 = 10. Only the sizes and the pin's x differ from compact.
    EXPECT_TRUE(shapeIs({QRect(18 * r, 12 * r, 100 * r, 100 * r), QRect(296 * r, 10 * r, 26 * r, 26 * r)}));
    pinned.setSize(Size::compact);
    ASSERT_TRUE(shapeIs({QRect(18 * r, 12 * r, 56 * r, 56 * r), QRect(232 * r, 10 * r, 26 * r, 26 * r)}));

    const auto click = [](QPoint at) {
        QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
    };
    click(window->mapToGlobal(QPoint(46, 40)));
    EXPECT_TRUE(waitUntil([&] { return clicks == 1; })) << "the face runs the face action";
    // The condition is never true, so this just runs the event loop for 200 ms, in which a second
    // face action would show up.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(clicks, 1) << "once";
    click(window->mapToGlobal(QPoint(245, 23)));
    EXPECT_TRUE(waitUntil([&] { return !prefs.pinned(); })) << "the pin unpins";
    // Without a shape the server reports one rectangle over the whole window, so the lists can be
    // compared without joining them.
    EXPECT_TRUE(waitUntil([&] { return XcbWindowQuery::inputShape(*window) == QList<QRect>{QRect(QPoint(0, 0), window->size() * r)}; }))
        << "and the shape is gone";
}

// By default Qt shows a widget's tool tip only while its window is active, which a floating panel
// need not be.
TEST(MacFloatingWindow, showsItsHelpWhileAnotherWindowIsInFront)
{
    QWidget front;
    front.resize(200, 100);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    MacFloatingWindow window(QSizeF(300, 56));
    auto* part = new QWidget;
    part->setToolTip(u"Say hello · Claude · Fix the build"_s);
    window.setContent(part);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Showing the panel may have brought it to the front, and the test means nothing unless the
    // other window is there.
    if (window.isActiveWindow())
        front.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return front.isActiveWindow(); }));
    // The pointer comes to rest on the part, as a user's does.
    QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
    QTest::mouseMove(window.windowHandle(), part->geometry().center());
    EXPECT_TRUE(waitUntil([] { return QToolTip::isVisible(); })) << "the help shows though the window is not in front";
    EXPECT_EQ(QToolTip::text(), part->toolTip());
    // The tool tip is shared by the whole application, so it is put away before another test can
    // come across it.
    QToolTip::hideText();
}
