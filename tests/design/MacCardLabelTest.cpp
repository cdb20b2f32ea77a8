#include "design/MacCardLabel.h"

#include "ControlHarness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacCardLabel, upperCaseSemiboldTenPointsAtTheScale)
{
    ControlWindow window;
    auto* label = new MacCardLabel(u"Recent voice lines"_s, window.root());
    window.show();
    EXPECT_EQ(label->text(), u"RECENT VOICE LINES"_s);
    EXPECT_EQ(label->title(), u"Recent voice lines"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), u"Recent voice lines"_s);
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    EXPECT_EQ(label->font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(label->font().letterSpacing(), 0.5);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), MacPalette::inkSecondary.resolve(label));
    struct Case {
        const char* name;
        double scale;
        qreal points;
    };
    const Case cases[] = {{"one", 1, 10}, {"oneTenth", 1.1, 11}, {"quarter", 1.25, 12.5}, {"nearOne", 1.00005, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.provide<MacUIScaleKey>(c.scale);
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), macFont(c.points, QFont::DemiBold).pointSizeF());
        EXPECT_DOUBLE_EQ(label->font().letterSpacing(), 0.5);
    }
    window.provide<MacColourSchemeKey>(ColourScheme::dark);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), MacPalette::inkSecondary.resolve(label));
}
