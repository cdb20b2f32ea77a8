/*
 * Runs the round face button through the settings of the strip and of the floating panel in both
 * sizes. One test follows size, kind of portrait and time from the values handed in to the widgets
 * shown; the other follows a press by mouse and by accessibility action to the clicked signal.
 * Both loop over the same table of surfaces, so a new surface is covered by adding a row.
 */
#include "strip/detail/FaceButton.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "home/MacTalkLabel.h"
#include "speaker/MacAnimatedPortraitView.h"
#include "speaker/MacPortraitFace.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The face as the strip (34 points, following the UI scale, the moving portrait on its own clock)
// and the floating panel (56 or 100 points, fixed, held at the content's moment) set it up.
struct Surface {
    const char* name;
    FaceButton::Scaling scaling;
    qreal side;
    bool fixedTime;
    int shownSide;  // at a UI scale of 1.25
};

// At 1.25 the strip's 34 points become 42.5, shown as 43, while the fixed surfaces keep 56 and
// 100.
const Surface Surfaces[] = {
    {"strip", FaceButton::Scaling::uiScale, 34, false, 43},
    {"floatingCompact", FaceButton::Scaling::fixed, 56, true, 56},
    {"floatingLarge", FaceButton::Scaling::fixed, 100, true, 100},
};

// An empty `live` asks for the still portrait and a value asks for the moving one.
FaceButton::Portrait portrait(const Surface& surface, std::optional<bool> live)
{
    FaceButton::Portrait shown;
    shown.side = surface.side;
    shown.liveClockVisible = live;
    shown.moving = true;
    shown.cue.micOpen = true;
    shown.now = 42;
    shown.fixedTime = surface.fixedTime;
    return shown;
}

TEST(FaceButton, eachSurfaceGetsItsSizeItsPortraitAndItsClock)
{
    for (const Surface& surface : Surfaces) {
        SCOPED_TRACE(surface.name);
        QWidget window;
        MacEnvironment::write<MacUIScaleKey>(&window, 1.25);
        // The clock says 7 while the portrait carries 42, so a 42 further down can only have come
        // from the portrait.
        FaceButton face([] { return 7.0; }, surface.scaling, &window);
        face.setPortrait(portrait(surface, std::nullopt));
        window.show();
        EXPECT_EQ(face.size(), QSize(surface.shownSide, surface.shownSide));
        auto* still = qobject_cast<MacPortraitFace*>(face.portrait());
        ASSERT_TRUE(still);
        EXPECT_EQ(still->moment().now, 42);
        EXPECT_TRUE(still->moment().cue.micOpen);

        face.setPortrait(portrait(surface, true));
        auto* moving = qobject_cast<MacAnimatedPortraitView*>(face.portrait());
        ASSERT_TRUE(moving) << "another kind of portrait takes a new label";
        EXPECT_TRUE(moving->inputs().visible);
        EXPECT_EQ(moving->inputs().now, surface.fixedTime ? std::optional<double>(42) : std::nullopt);
        // The label that came with the second portrait has to fill the button although the button
        // itself was not resized.
        EXPECT_EQ(face.label()->geometry(), face.rect());
    }
}

TEST(FaceButton, itShrinksWhilePressedDimsWhileDisabledAndTakesClicksOnlyInItsCircle)
{
    for (const Surface& surface : Surfaces) {
        SCOPED_TRACE(surface.name);
        QWidget window;
        FaceButton face([] { return 0.0; }, surface.scaling, &window);
        face.setPortrait(portrait(surface, true));
        face.setAccessibleValue(QStringLiteral("Corvane"));
        window.show();
        const QRect whole = face.rect();
        QSignalSpy clicks(&face, &QAbstractButton::clicked);

        QTest::mousePress(&face, Qt::LeftButton, {}, whole.center());
        // A side of 56 shrinks to 53.76 and, centred on 28, starts at 1.12; toRect makes that a
        // start of 1 and a side of 54.
        QRectF pressed(QPointF(), QSizeF(whole.size()) * 0.96);
        pressed.moveCenter(QRectF(whole).center());
        EXPECT_EQ(face.label()->geometry(), pressed.toRect()) << "pressed, it shrinks about its centre";
        QTest::mouseRelease(&face, Qt::LeftButton, {}, whole.center());
        EXPECT_EQ(face.label()->geometry(), whole);
        EXPECT_EQ(clicks.count(), 1);
        // On the 34-point face this point is about 22.6 from the centre, beyond the radius of 17.
        QTest::mouseClick(&face, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(clicks.count(), 1) << "a corner lies outside the circle";

        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&face);
        EXPECT_EQ(read->role(), QAccessible::Button);
        EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("Corvane"));
        // An accessibility press carries no position, so the circle does not matter, and it has to
        // end in the same clicked signal as the mouse.
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks.count(), 2);

        face.setEnabled(false);
        auto* dimmed = qobject_cast<QGraphicsOpacityEffect*>(face.label()->graphicsEffect());
        ASSERT_TRUE(dimmed);
        // The dimming sits on the label as an opacity effect, so it covers whichever portrait is
        // shown.
        EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.55);
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks.count(), 2) << "a disabled face is not pressed";
    }
}

}  // namespace
