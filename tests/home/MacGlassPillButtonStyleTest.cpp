/*
 * Checks the face that the glass pill button style computes for a button state, without building a
 * widget. The style is called as a function with a state and an environment and returns fill,
 * label, outline and sizes, while the press scale comes from a separate static call. One test
 * walks a table of states, the other compares the circle with the capsule at two UI scales.
 */
#include "home/MacGlassPillButtonStyle.h"

#include "design/MacPalette.h"

#include <gtest/gtest.h>

namespace {

TEST(MacGlassPillButtonStyle, fillsLabelsAndScaleFollowTheStateTable)
{
    struct Case {
        const char* name;
        bool selected;
        MacButtonState state;
        bool fillIsAccent;
        qreal fillOpacity;
        bool labelIsInk;
        qreal scale;
    };
    // The state's three values are enabled, pressed and hovered, in that order, as the row names
    // show. The disabled row sets the last two and still expects the resting fill of 0.08 and a
    // scale of 1.
    const Case cases[] = {
        {"resting", false, {true, false, false}, false, 0.08, true, 1},
        {"hoverOrForcedHover", false, {true, false, true}, false, 0.14, true, 1},
        {"pressed", false, {true, true, true}, false, 0.2, true, 0.96},
        {"disabledIgnoresPointerAndForce", false, {false, true, true}, false, 0.08, false, 1},
        {"selected", true, {true, false, false}, true, 0.3, true, 1},
        {"selectedPressed", true, {true, true, false}, true, 0.42, true, 0.96},
    };
    const MacGlassTokens& tokens = MacGlassTokens::of(MacGlassTheme::frostedLight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacGlassPillButtonStyle style{false, c.selected, tokens};
        const MacButtonFace face = style(c.state, MacControlEnvironment());
        // rgb() leaves the alpha out, so this compares the colour alone; the next check takes the
        // opacity, with a tolerance wider than one 8-bit step of about 0.004.
        EXPECT_EQ(face.fill.rgb(), QColor(c.fillIsAccent ? tokens.accent : tokens.ink).rgb());
        EXPECT_NEAR(face.fill.alphaF(), c.fillOpacity, 0.005);
        EXPECT_EQ(face.label, c.labelIsInk ? QColor(tokens.ink) : withOpacity(QColor(tokens.muted), 0.6));
        EXPECT_EQ(MacGlassPillButtonStyle::scale(c.state), c.scale);
        // The outline is optional and is read on the next line, so the test has to stop here when
        // there is none.
        ASSERT_TRUE(face.outline);
        EXPECT_EQ(face.outline->colour, withOpacity(QColor(tokens.hairlineInk), tokens.hairlineOpacity));
    }
}

TEST(MacGlassPillButtonStyle, theCircleIsAsWideAsItIsHighAtEveryScale)
{
    for (const double scale : {1.0, 1.2}) {
        MacControlEnvironment environment;
        environment.scale = scale;
        const MacButtonFace circle = MacGlassPillButtonStyle{true}(MacButtonState(), environment);
        // 30 grows by 1.2 to 36. The capsule's padding of 11 becomes 13.2 and is expected as 13,
        // so sizes land on whole numbers.
        const qreal side = scale == 1.0 ? 30 : 36;
        EXPECT_EQ(circle.minimumHeight, side);
        EXPECT_EQ(circle.minimumWidth, side);
        EXPECT_EQ(circle.horizontalPadding, 0);
        const MacButtonFace capsule = MacGlassPillButtonStyle{false}(MacButtonState(), environment);
        EXPECT_EQ(capsule.horizontalPadding, scale == 1.0 ? 11 : 13);
        EXPECT_EQ(capsule.minimumWidth, 0);
        EXPECT_EQ(capsule.cornerRadius, side / 2) << "a capsule";
    }
}

}  // namespace
