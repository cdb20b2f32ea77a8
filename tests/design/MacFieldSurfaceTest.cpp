#include "design/MacFieldSurface.h"

#include "ControlHarness.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacFieldSurface, paddedFramelessFieldOnTheControlFill)
{
    ControlWindow window;
    auto* field = new QLineEdit(window.root());
    MacFieldSurface::apply(field);
    field->setGeometry(10, 10, 200, field->sizeHint().height());
    window.show();

    EXPECT_FALSE(field->hasFrame());
    EXPECT_EQ(field->textMargins(), QMargins(9, 7, 9, 7));
    EXPECT_EQ(field->minimumHeight(), 34);
    EXPECT_GE(field->sizeHint().height(), 34);
    const MacDrawingAppearance light{ColourScheme::light, false};
    QImage solid = field->grab().toImage();
    EXPECT_EQ(solid.pixel(100, 0), MacPalette::separator.resolve(light).rgba());
    EXPECT_EQ(solid.pixel(field->width() - 3, field->height() / 2), MacPalette::surface.resolve(light).rgba());

    window.provide<MacGlassKey>(MacGlassLevel::glass(0.7));
    window.provide<MacUIScaleKey>(1.25);
    EXPECT_EQ(field->textMargins(), QMargins(12, 9, 12, 9));  // 11.5 and 9, on whole pixels
    EXPECT_EQ(field->minimumHeight(), 43);
    QImage glass(field->size(), QImage::Format_ARGB32_Premultiplied);
    glass.fill(Qt::transparent);
    field->render(&glass, {}, {}, QWidget::DrawChildren);
    const QColor wash = glass.pixelColor(field->width() - 3, field->height() / 2);
    EXPECT_NEAR(wash.alphaF(), 0.07, 0.01);
}
