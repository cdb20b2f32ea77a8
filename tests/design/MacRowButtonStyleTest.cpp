/*
 * Checks the button style for rows in two ways: first as a plain function from state and
 * environment to a face, then through a live button whose look is forced by its window. Both
 * compare the fill with the environment's ink at an expected opacity, so the ink colour itself is
 * not fixed here.
 */
#include "design/MacRowButtonStyle.h"

#include "ControlHarness.h"

#include <gtest/gtest.h>

TEST(MacRowButtonStyle, inkWashByStateAndNeverWhenDisabled)
{
    struct Case {
        const char* name;
        // The flags are enabled, pressed and hovered, in that order.
        MacButtonState state;
        qreal opacity;
    };
    const Case cases[] = {
        {"resting", {true, false, false}, 0},
        {"hover", {true, false, true}, 0.06},
        {"pressed", {true, true, false}, 0.12},
        {"pressedWinsOverHover", {true, true, true}, 0.12},
        {"disabled", {false, false, false}, 0},
        {"disabledEvenWhenForced", {false, true, true}, 0},
    };
    for (const bool glass : {false, true}) {
        const MacControlEnvironment environment = controlEnvironment(1.25, glass, ColourScheme::dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (glass ? " on glass" : " on solid"));
            const MacButtonFace face = MacRowButtonStyle{}(c.state, environment);
            EXPECT_EQ(argb(face.fill), argb(environment.ink(c.opacity)));
            EXPECT_EQ(face.cornerRadius, 7);  // fixed at every scale
            EXPECT_EQ(face.horizontalPadding, 0);
            EXPECT_EQ(face.verticalPadding, 0);
            EXPECT_FALSE(face.outline.has_value());
        }
    }
}

TEST(MacRowButtonStyle, aForcedLookShowsOnAnEnabledButtonOnly)
{
    ControlWindow window;
    window.provide<MacForcedStateKey>(MacControlState::pressed);
    auto* row = new MacButton(QStringLiteral("Row"), MacRowButtonStyle(), window.root());
    window.show();
    EXPECT_EQ(argb(row->face().fill), argb(row->environment().ink(MacRowButtonStyle::PressedOpacity)));
    row->setEnabled(false);
    EXPECT_EQ(row->face().fill.alpha(), 0);
    // The forced look changes while the button is disabled, so the hover wash after enabling shows
    // that the earlier pressed look is not kept.
    window.provide<MacForcedStateKey>(MacControlState::hover);
    row->setEnabled(true);
    EXPECT_EQ(argb(row->face().fill), argb(row->environment().ink(MacRowButtonStyle::HoverOpacity)));
}
