/*
 * Draws the resize grip into an image under a dark colour scheme and reads single pixels to see
 * where its strokes land, and checks that mouse events pass through it.
 */
#include "panelroot/MacPanelResizeGrip.h"

#include "design/MacEnvironmentKeys.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(MacPanelResizeGrip, drawsTwoStrokesInTheCornerAndTakesNoClicks)
{
    QWidget panel;
    MacEnvironment::write<MacColourSchemeKey>(&panel, ColourScheme::dark);
    auto* grip = new MacPanelResizeGrip(&panel);
    EXPECT_EQ(grip->size(), QSize(17, 17));
    EXPECT_TRUE(grip->testAttribute(Qt::WA_TransparentForMouseEvents));
    QImage drawn(grip->size(), QImage::Format_ARGB32_Premultiplied);
    // The image starts fully transparent, so alpha above zero at a pixel can only come from the
    // grip.
    drawn.fill(Qt::transparent);
    grip->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Ink on the long stroke's middle (7, 7); nothing in the padding or the opposite corner.
    EXPECT_GT(qAlpha(drawn.pixel(7, 7)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(15, 15)), 0);
}

}  // namespace
