/*
 * Checks which parts of a window take clicks while the rest lets them through, and when the
 * pointer is watched for hover. A fake input shape records the regions handed to it, so the tests
 * read the controller's decisions back as calls, while pointer positions are set through QCursor.
 * Plain fields such as `regions` and `active` take effect only once refreshMonitors() and update()
 * run. A separate test covers how regions are collected from a widget tree, and the last one
 * repeats the shape check against a real X server.
 */
#include "shell/MacClickThrough.h"

#include "support/FakeInputShape.h"
#include "support/FakePointerMotionMonitor.h"
#include "support/WaitUntil.h"
#include "platform/X11InputShape.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPinButton.h"
#include "support/HookChange.h"
#include "support/XcbWindowQuery.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool onXcb()
{
    return QGuiApplication::platformName() == u"xcb";
}

// A shown window with a click-through controller on it.
struct ClickThroughFixture : ::testing::Test {
    ClickThroughFixture()
    {
        // The window covers 100 to 500 across and 100 to 600 down on the desktop, so the tests use
        // (300, 300) as a point inside and (50, 50) as one outside.
        window.setGeometry(100, 100, 400, 500);
        window.show();
        clickThrough.window = &window;
        changeHooks(clickThrough, [&](auto& hooks) {
            hooks.pointerInside = [this](bool inside) { reports.append(inside); };
        });
    }

    void activate(bool active)
    {
        // The field alone does nothing: refreshMonitors() starts or stops the watching it calls
        // for, and update() then applies the shape and reports hover.
        clickThrough.active = active;
        clickThrough.refreshMonitors();
        clickThrough.update();
    }

    // Declared ahead of the controller, which is built with it, so that it is also destroyed after
    // it.
    FakeInputShape shape;
    QWidget window;
    MacClickThrough clickThrough{shape};
    QList<bool> reports;
};

}  // namespace

TEST(MacClickThrough, onlyPointsWithinThreePointsOfARegionTakeTheClick)
{
    const QList<QRectF> regions{{100, 20, 50, 30}, {10.5, 400, 20, 20}};
    const QRegion shape = MacClickThrough::interactiveShape(regions, QSize(400, 500), false);
    struct Case {
        const char* name;
        QPoint point;
        bool takesClick;
    };
    // The first region spans x 100 to 150 and y 20 to 50. Grown by three it starts at x 97, so 98
    // is in and 96 is out, and it ends at y 53, so 51 is in and 54 is out. The second starts at
    // 10.5 - 3 = 7.5, and column 8 must still count.
    const Case cases[] = {
        {"insideARegion", {120, 30}, true},
        {"twoPointsLeftOfARegion", {98, 30}, true},
        {"fourPointsLeftOfEveryRegion", {96, 30}, false},
        {"twoPointsBelowARegion", {120, 51}, true},
        {"fourPointsBelowEveryRegion", {120, 54}, false},
        {"secondRegionOfFractionalEdge", {8, 410}, true},
        {"overTheWindowAwayFromRegions", {200, 250}, false},
        {"resizeEdgeWithoutEdgesAllowed", {2, 250}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape.contains(c.point), c.takesClick);
    }
    EXPECT_EQ(MacClickThrough::interactiveShape({}, QSize(400, 500), false), QRegion()) << "no region: all clicks pass";
    // Grown by three the region runs from -13 to 13 both ways; cutting it at the window's origin
    // leaves 13 by 13.
    EXPECT_EQ(MacClickThrough::interactiveShape({{-10, -10, 20, 20}}, QSize(400, 500), false),
              QRegion(0, 0, 13, 13))
        << "held to the window";
    // The same point is refused in the table above, where the last argument is false.
    EXPECT_TRUE(MacClickThrough::interactiveShape({}, QSize(400, 500), true).contains(QPoint(2, 250)))
        << "resize edges kept clickable when allowed";
}

TEST_F(ClickThroughFixture, activeSetsTheShapeOnceAndInactiveGivesTheWholeWindowBack)
{
    clickThrough.regions = {{10, 10, 20, 20}};
    activate(true);
    // One activation makes one call, although both refreshMonitors() and update() ran. The region
    // grows from 10 to 7 at its corner and from 20 to 20 + 2 × 3 = 26 in size.
    ASSERT_EQ(shape.calls.size(), 1);
    EXPECT_EQ(shape.calls.last(), QRegion(7, 7, 26, 26));
    EXPECT_TRUE(clickThrough.monitoring());

    clickThrough.update();
    EXPECT_EQ(shape.calls.size(), 1) << "an unchanged decision touches nothing";

    clickThrough.regions.append({100, 100, 10, 10});
    clickThrough.update();
    ASSERT_EQ(shape.calls.size(), 2);
    EXPECT_TRUE(shape.calls.last()->contains(QPoint(101, 101)));

    activate(false);
    ASSERT_EQ(shape.calls.size(), 3);
    // No shape at all differs from an empty region: the empty one would let every click through,
    // while nullopt gives the window all of them back.
    EXPECT_EQ(shape.calls.last(), std::nullopt);
    EXPECT_FALSE(clickThrough.monitoring());
}

TEST_F(ClickThroughFixture, hoverReportsPresenceOnceAndOutsideWhenTurnedOff)
{
    QCursor::setPos(300, 300);
    // Turning hover on reports by itself, without a call to update(), and works while
    // click-through is inactive.
    clickThrough.setTracksHover(true);
    EXPECT_EQ(reports, QList<bool>{true}) << "the first update always reports";
    clickThrough.update();
    EXPECT_EQ(reports.size(), 1);

    QCursor::setPos(50, 50);
    clickThrough.update();
    EXPECT_EQ(reports, (QList<bool>{true, false}));

    // The pointer has to be inside again before hover goes off; otherwise outside would already be
    // the last report and nothing new would show.
    QCursor::setPos(300, 300);
    clickThrough.update();
    clickThrough.setTracksHover(false);
    EXPECT_EQ(reports, (QList<bool>{true, false, true, false})) << "turning hover off while inside reports outside";
    clickThrough.setTracksHover(false);
    EXPECT_EQ(reports.size(), 4);
    EXPECT_FALSE(clickThrough.monitoring());
}

TEST_F(ClickThroughFixture, thePointerEnteringTheWindowIsNoticedWhileMonitoring)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Starting outside makes the first report false, so the later true can only come from the
    // pointer's entering.
    QCursor::setPos(50, 50);
    clickThrough.setTracksHover(true);
    QCursor::setPos(300, 300);
    // No update() is called here: the report must follow from the window's own events, which need
    // the event loop that waitUntil() gives them.
    EXPECT_TRUE(waitUntil([&] { return reports == QList<bool>{false, true}; }));
    EXPECT_FALSE(clickThrough.followsPointer()) << "the window tells its own enter and leave";
    EXPECT_FALSE(clickThrough.samplesPointer());
}

// Idle costs nothing: the desktop-wide pointer is followed only while the window lets clicks
// through and hover matters, by motion events where the desktop has them.
TEST(MacClickThrough, followsThePointerOnlyWhileHoverCrossesPartsThatLetItThrough)
{
    FakeInputShape shape;
    FakePointerMotionMonitor motion;
    QWidget window;
    window.setGeometry(100, 100, 400, 500);
    window.show();
    MacClickThrough clickThrough{shape, &motion};
    clickThrough.window = &window;
    QList<bool> reports;
    changeHooks(clickThrough, [&](auto& hooks) { hooks.pointerInside = [&](bool inside) { reports.append(inside); }; });
    const auto activate = [&](bool active) {
        clickThrough.active = active;
        clickThrough.refreshMonitors();
        clickThrough.update();
    };

    QCursor::setPos(300, 300);
    clickThrough.setTracksHover(true);
    // An inactive window receives the pointer over its whole area, so its own events are enough
    // even with hover on.
    EXPECT_FALSE(clickThrough.followsPointer());
    activate(true);
    EXPECT_TRUE(clickThrough.followsPointer());
    EXPECT_EQ(motion.watchers, 1);
    EXPECT_FALSE(clickThrough.samplesPointer()) << "motion events stand in for sampling";

    // The earlier true is cleared away, so the list holds only what the motion events bring.
    QCursor::setPos(50, 50);
    reports.clear();
    Q_EMIT motion.moved();
    Q_EMIT motion.moved();
    // The result is waited for, not read right after the signals, because the update may come on a
    // later turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QList<bool>{false}) << "a burst of motion makes one update";

    activate(false);
    EXPECT_FALSE(clickThrough.followsPointer());
    // Giving up the watch must reach the monitor too, or it would go on delivering motion for an
    // inactive window.
    EXPECT_EQ(motion.watchers, 0);

    // Built without a motion monitor, so the same conditions must lead to sampling instead.
    MacClickThrough sampling{shape};
    sampling.window = &window;
    sampling.setTracksHover(true);
    sampling.active = true;
    sampling.refreshMonitors();
    EXPECT_TRUE(sampling.samplesPointer()) << "without motion events the pointer is sampled";
    sampling.active = false;
    sampling.refreshMonitors();
    EXPECT_FALSE(sampling.samplesPointer());
}

TEST(MacInteractiveRegions, collectsVisibleMarkedViewsInTheRootsCoordinates)
{
    // The root is not shown, so its children have no visible window either. Only the view hidden
    // explicitly may be left out.
    QWidget root;
    root.resize(400, 300);
    auto* header = new QWidget(&root);
    header->setGeometry(0, 0, 400, 40);
    // The pin is not marked here, yet it is expected among the regions. It is a grandchild of the
    // root, and as its header sits at (0, 0) its rectangle reads the same in both.
    auto* pin = new MacPinButton(u"pin"_s, header);
    pin->setGeometry(300, 6, 28, 28);
    auto* marked = new QWidget(&root);
    marked->setGeometry(10, 100, 50, 50);
    MacInteractiveRegions::setInteractive(marked);
    auto* hidden = new QWidget(&root);
    MacInteractiveRegions::setInteractive(hidden);
    hidden->hide();

    EXPECT_FALSE(pin->revealed()) << "a hidden pin still reports its rectangle";
    EXPECT_EQ(MacInteractiveRegions::collect(root), (QList<QRectF>{{300, 6, 28, 28}, {10, 100, 50, 50}}));
    MacInteractiveRegions::setInteractive(marked, false);
    EXPECT_EQ(MacInteractiveRegions::collect(root).size(), 1);
}

TEST(MacClickThroughOnX11, onX11ThePinnedWindowsInputShapeIsItsRegionsGrownByThree)
{
    if (!onXcb())
        GTEST_SKIP() << "needs a real X server: run with CORVANE_TEST_QPA=xcb";
    X11InputShape shape;
    ASSERT_TRUE(shape.available());
    QWidget window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window.setGeometry(200, 150, 400, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The X server counts in device pixels and the widget in logical ones, so expected rectangles
    // are multiplied by the ratio.
    const qreal ratio = window.devicePixelRatio();
    const QRect whole(QPoint(0, 0), window.size() * ratio);

    MacClickThrough clickThrough(shape);
    clickThrough.window = &window;
    clickThrough.regions = {{10, 10, 20, 20}, {300, 400, 40, 30}};
    clickThrough.active = true;
    clickThrough.refreshMonitors();
    clickThrough.update();
    // The first region becomes 10 - 3 = 7 and 20 + 6 = 26; the second 297, 397 and 46 by 36. At a
    // ratio of 2 the first would be 14, 14, 52, 52.
    const QList<QRect> expected{QRect(7 * ratio, 7 * ratio, 26 * ratio, 26 * ratio),
                                QRect(297 * ratio, 397 * ratio, 46 * ratio, 36 * ratio)};
    // The shape is read back from the server, so it is polled until the request has arrived there.
    EXPECT_TRUE(waitUntil([&] { return XcbWindowQuery::inputShape(window) == expected; }))
        << XcbWindowQuery::inputShape(window).size();

    clickThrough.active = false;
    clickThrough.refreshMonitors();
    clickThrough.update();
    EXPECT_TRUE(waitUntil([&] { return XcbWindowQuery::inputShape(window) == QList<QRect>{whole}; }))
        << "inactive: the whole window takes the pointer again";
}
