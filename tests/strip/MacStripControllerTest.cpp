#include "strip/MacStripController.h"

#include "platform/UserDefaults.h"
#include "shell/MacStripPrefs.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingWindow.h"
#include "shell/MacStripSurface.h"
#include "support/HookChange.h"
#include "support/WaitUntil.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The atoms of a window's _NET_WM_STATE, by name.
QStringList windowStates(xcb_connection_t* connection, xcb_window_t window)
{
    const char name[] = "_NET_WM_STATE";
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, sizeof name - 1, name), nullptr);
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    std::free(atom);
    QStringList names;
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            auto* atomName = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atoms[i]), nullptr);
            if (atomName)
                names.append(QString::fromLatin1(xcb_get_atom_name_name(atomName), xcb_get_atom_name_name_length(atomName)));
            std::free(atomName);
        }
    }
    std::free(reply);
    return names;
}

// Window frames are y-up points; the tests give the controllers their own screens.
class MacStripControllerTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacStripPrefs stripPrefs{defaults};
    MacFloatingPrefs floatingPrefs{defaults};
};

TEST_F(MacStripControllerTest, theStripGoesToItsSavedPlaceElseTheMainScreensTopRight)
{
    struct Case {
        const char* name;
        QList<QRectF> screens;
        std::optional<QPointF> saved;
        QRectF frame;
    };
    const Case cases[] = {
        {"nothingSaved", {QRectF(0, 0, 1920, 1055)}, std::nullopt, QRectF(1612, 991, 300, 56)},
        {"noScreens", {}, std::nullopt, QRectF(1132, 836, 300, 56)},
        {"savedInside", {QRectF(0, 0, 1920, 1055)}, QPointF(100, 500), QRectF(100, 444, 300, 56)},
        {"savedOffScreen", {QRectF(0, 0, 1920, 1055)}, QPointF(5000, 500), QRectF(1612, 444, 300, 56)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saved)
            stripPrefs.saveTopLeft(*c.saved);
        else
            defaults.remove(MacStripPrefs::WindowTopLeftKey);
        MacStripController strip(stripPrefs, {});
        changeHooks(strip, [&](auto& hooks) {
            hooks.visibleScreens = [&c] { return c.screens; };
        });
        MacFloatingWindow window(MacStripController::StripSize);
        strip.placeWindow(window);
        EXPECT_EQ(window.frame(), c.frame);
    }
}

TEST_F(MacStripControllerTest, showingHidingAndPinningKeepTheModelInStep)
{
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); });
    changeHooks(strip, [&](auto& hooks) {
        hooks.visibleScreens = [] { return QList<QRectF>{QRectF(0, 0, 1920, 1055)}; };
    });
    EXPECT_EQ(strip.window(), nullptr);

    strip.setPinned(true);  // before the window exists: stored and published only
    EXPECT_TRUE(stripPrefs.pinned());
    EXPECT_TRUE(strip.model().pinned());

    strip.show(false);
    ASSERT_NE(strip.window(), nullptr);
    EXPECT_TRUE(strip.window()->isVisible());
    EXPECT_EQ(strip.window()->level(), MacFloatingWindow::PinnedLevel);
    EXPECT_EQ(strip.window()->collectionBehaviour(), MacFloatingWindow::PinnedBehaviour);
    EXPECT_NE(strip.window()->findChild<QLabel*>(), nullptr);

    strip.setPinned(false);
    EXPECT_FALSE(defaults.boolValue(MacStripPrefs::WindowPinnedKey).valueOr(true));
    EXPECT_EQ(strip.window()->level(), MacFloatingWindow::UnpinnedLevel);
    EXPECT_EQ(strip.window()->collectionBehaviour(), MacStripController::UnpinnedBehaviour);

    strip.model().setHovering(true);
    strip.hide();
    EXPECT_FALSE(strip.window()->isVisible());
    EXPECT_FALSE(strip.model().hovering());
    EXPECT_FALSE(strip.model().onScreen());
}

TEST_F(MacStripControllerTest, theFloatingPanelHangsFromItsPlaceWithoutShrinking)
{
    struct Case {
        const char* name;
        QList<QRectF> screens;
        MacFloatingPrefs::Size size;
        QRectF frame;
    };
    const Case cases[] = {
        {"compactOnAScreen", {QRectF(0, 0, 1440, 875)}, MacFloatingPrefs::Size::compact, QRectF(24, 771, 268, 80)},
        {"largeOnAScreen", {QRectF(0, 0, 1440, 875)}, MacFloatingPrefs::Size::large, QRectF(24, 699, 332, 152)},
        {"noScreens", {}, MacFloatingPrefs::Size::compact, QRectF(24, 796, 268, 80)},
        {"tinyScreenKeepsTheSize", {QRectF(0, 0, 200, 60)}, MacFloatingPrefs::Size::compact, QRectF(8, 8, 268, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacFloatingController floating(floatingPrefs, {});
        changeHooks(floating, [&](auto& hooks) {
            hooks.visibleScreens = [&c] { return c.screens; };
        });
        MacFloatingWindow window(MacFloatingController::windowSize(c.size));
        floating.placeWindow(window, c.size);
        EXPECT_EQ(window.frame(), c.frame);
    }
}

TEST_F(MacStripControllerTest, reportedTargetsTurnIntoWindowCoordinatesOnce)
{
    MacFloatingController floating(floatingPrefs, {});
    floating.updateTargets({QRectF(18, 12, 56, 56), QRectF(232, 10, 26, 26)});
    EXPECT_EQ(floating.targets().face, QRectF(18, 12, 56, 56));
    EXPECT_EQ(floating.targets().pin, QRectF(232, 44, 26, 26));

    floating.setSize(MacFloatingPrefs::Size::large);
    EXPECT_EQ(floating.targets(), MacFloatingController::Targets());
    EXPECT_EQ(floatingPrefs.size(), MacFloatingPrefs::Size::large);
    floating.updateTargets({QRectF(18, 12, 100, 100), std::nullopt});
    EXPECT_EQ(floating.targets().face, QRectF(18, 40, 100, 100));
    EXPECT_EQ(floating.targets().pin, std::nullopt);
}

TEST_F(MacStripControllerTest, theFloatingPanelShowsWithItsPinningAndForwardsItsActions)
{
    floatingPrefs.setPinned(true);
    MacFloatingController floating(floatingPrefs, {});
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
    EXPECT_TRUE(floating.hotspots().isEmpty());
    floating.model().hooks().face();
    EXPECT_EQ(faces, 1);
}

TEST_F(MacStripControllerTest, theStripSurfaceIsRoundedAndReportsHoverOnlyWhileUnpinned)
{
    MacStripController strip(stripPrefs, [](MacStripModel&) { return new QLabel(u"strip"_s); });
    changeHooks(strip, [&](auto& hooks) { hooks.visibleScreens = [] { return QList<QRectF>{QRectF(0, 0, 800, 600)}; }; });
    QCursor::setPos(0, 599);
    strip.show(false);
    MacFloatingWindow* window = strip.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* surface = window->findChild<MacStripSurface*>();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->mask().contains(QPoint(0, 0))) << "the corner is clipped";
    EXPECT_TRUE(surface->mask().contains(QPoint(150, 28)));
    EXPECT_NE(surface->findChild<QLabel*>(), nullptr) << "the content lies inside the surface";

    QCursor::setPos(window->geometry().center());
    EXPECT_TRUE(waitUntil([&] { return strip.model().hovering(); }));
    QCursor::setPos(0, 599);
    EXPECT_TRUE(waitUntil([&] { return !strip.model().hovering(); }));

    strip.setPinned(true);
    QCursor::setPos(window->geometry().center());
    EXPECT_FALSE(spinUntil([&] { return strip.model().hovering(); }, std::chrono::milliseconds(200)))
        << "a pinned strip's hover is the click-through's to tell";
}

TEST_F(MacStripControllerTest, onX11TaskbarsAndPagersSkipTheStripAndTheFloatingPanel)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs a real X server: run with CORVANE_TEST_QPA=xcb";
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    MacStripController strip(stripPrefs, {});
    MacFloatingController floating(floatingPrefs, {});
    const auto skipped = [x11](const QWidget* window) {
        const QStringList state = windowStates(x11->connection(), xcb_window_t(window->winId()));
        return state.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s) && state.contains(u"_NET_WM_STATE_SKIP_PAGER"_s);
    };
    strip.show(false);
    floating.show(false);
    EXPECT_TRUE(waitUntil([&] { return skipped(strip.window()) && skipped(floating.window()); }));
    // A window the manager let go of loses its state: it is set again as the window maps.
    strip.hide();
    floating.window()->hide();
    strip.show(false);
    floating.show(false);
    EXPECT_TRUE(waitUntil([&] { return strip.window()->isVisible() && skipped(strip.window()) && skipped(floating.window()); }))
        << "shown again, still skipped; strip: "
        << windowStates(x11->connection(), xcb_window_t(strip.window()->winId())).join(u' ').toStdString()
        << "; floating: " << windowStates(x11->connection(), xcb_window_t(floating.window()->winId())).join(u' ').toStdString();
}

}  // namespace
