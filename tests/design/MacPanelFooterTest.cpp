#include "design/MacPanelFooter.h"

#include "ControlHarness.h"
#include "design/MacRowDivider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacPanelFooter, separatorOverAPaddedRow)
{
    ControlWindow window;
    auto* page = new QVBoxLayout(window.root());
    page->addStretch();
    auto* footer = new MacPanelFooter;
    footer->addWidget(new QLabel(u"3 threads"_s));
    page->addWidget(footer);
    window.show();

    EXPECT_EQ(footer->height(), 48);  // the 1-point line and the 47-point row
    EXPECT_EQ(footer->contentLayout()->contentsMargins(), QMargins(16, 6, 16, 6));
    EXPECT_EQ(footer->contentLayout()->spacing(), 8);
    const MacDrawingAppearance light{ColourScheme::light, false};
    const QImage solid = footer->grab().toImage();
    EXPECT_EQ(solid.pixel(footer->width() / 2, 0), MacPalette::separator.resolve(light).rgba());
    EXPECT_EQ(solid.pixel(footer->width() - 4, 24), MacPalette::canvas.resolve(light).rgba());

    window.provide<MacUIScaleKey>(1.25);
    QApplication::processEvents();
    EXPECT_EQ(footer->minimumHeight(), 60);  // 1 + 58.75 snapped to 59
    EXPECT_EQ(footer->contentLayout()->contentsMargins(), QMargins(20, 8, 20, 8));
    EXPECT_EQ(footer->contentLayout()->spacing(), 10);
}

TEST(MacRowDivider, onePointOfSeparator)
{
    ControlWindow window;
    window.provide<MacColourSchemeKey>(ColourScheme::dark);
    auto* divider = new MacRowDivider(window.root());
    divider->resize(100, divider->sizeHint().height());
    window.show();
    EXPECT_EQ(divider->height(), 1);
    EXPECT_EQ(divider->grab().toImage().pixel(50, 0),
              MacPalette::separator.resolve({ColourScheme::dark, false}).rgba());
}
