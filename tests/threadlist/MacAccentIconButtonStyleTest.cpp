/*
 * Checks the face that MacAccentIconButtonStyle returns for a button state and an environment.
 * Each row of a table pairs a state with functions that work out the expected fill, tint and label
 * from the environment. The test runs each row in light and dark, so the expected colours are
 * resolved against the same theme and scheme the style was given.
 */
#include "threadlist/MacAccentIconButtonStyle.h"

#include <gtest/gtest.h>

namespace {

// accentColours decides whether the style fills with the accent or with ink; the accent itself is
// the same in both themes.
MacControlEnvironment environmentWith(bool accentColours, ColourScheme scheme = ColourScheme::light)
{
    MacControlEnvironment environment;
    environment.theme = MacTheme::make(u"#E1FF42", accentColours, false, false);
    environment.appearance.scheme = scheme;
    return environment;
}

}  // namespace

TEST(MacAccentIconButtonStyle, fillsWithTheAccentOrInkByState)
{
    struct Case {
        const char* name;
        bool accentColours;
        MacButtonState state;
        // What the face must be filled and labelled with, from the environment.
        std::function<QColor(const MacControlEnvironment&)> fill;
        std::function<QColor(const MacControlEnvironment&)> tint;
        std::function<QColor(const MacControlEnvironment&)> label;
    };
    // Takes a pointer to member so that the swatch is looked up later, in the environment of the
    // round. The inner function captures by value because the parameters are gone by the time it
    // is called.
    const auto swatch = [](MacAdaptiveColour MacTheme::Swatches::*member, qreal opacity = 1) {
        return [member, opacity](const MacControlEnvironment& e) {
            return withOpacity(e.colour(e.theme.swatches.*member), opacity);
        };
    };
    const auto ink = [](qreal opacity) { return [opacity](const MacControlEnvironment& e) { return e.ink(opacity); }; };
    const auto palette = [](const MacPaletteColour& colour) {
        return [colour](const MacControlEnvironment& e) { return e.colour(colour); };
    };
    // The expected tint wherever no layer lies over the fill.
    const auto clear = [](const MacControlEnvironment&) { return QColor(Qt::transparent); };
    // Pressed wins over hover: a hovered accent button keeps its fill under a 0.45 layer of the
    // pressed colour, while a pressed one takes that colour as its fill and has no layer. Ink has
    // no layer at all and fades from 1 to 0.88 to 0.78. Disabled wins over everything, accent
    // included, with ink at 0.08.
    const Case cases[] = {
        {"accentAtRest", true, {}, swatch(&MacTheme::Swatches::accent), clear, swatch(&MacTheme::Swatches::onAccent)},
        {"accentHoverLayersPressedColour", true, {.hover = true}, swatch(&MacTheme::Swatches::accent),
         swatch(&MacTheme::Swatches::accentPressed, 0.45), swatch(&MacTheme::Swatches::onAccent)},
        {"accentPressedWithoutHoverLayer", true, {.pressed = true, .hover = true},
         swatch(&MacTheme::Swatches::accentPressed), clear, swatch(&MacTheme::Swatches::onAccent)},
        {"inkAtRest", false, {}, ink(1), clear, palette(MacPalette::surface)},
        {"inkHovered", false, {.hover = true}, ink(0.88), clear, palette(MacPalette::surface)},
        {"inkPressed", false, {.pressed = true, .hover = true}, ink(0.78), clear, palette(MacPalette::surface)},
        {"disabledIgnoresPointer", true, {.enabled = false, .pressed = true, .hover = true}, ink(0.08), clear,
         palette(MacPalette::inkTertiary)},
        {"disabledWithoutAccent", false, {.enabled = false, .hover = true}, ink(0.08), clear,
         palette(MacPalette::inkTertiary)},
    };
    for (const Case& c : cases) {
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            SCOPED_TRACE(c.name);
            const MacControlEnvironment environment = environmentWith(c.accentColours, scheme);
            const MacButtonFace face = MacAccentIconButtonStyle{}(c.state, environment);
            EXPECT_EQ(face.fill, c.fill(environment));
            EXPECT_EQ(face.tint, c.tint(environment));
            EXPECT_EQ(face.label, c.label(environment));
            // The size figures are the same in each state, so hovering or pressing does not change
            // them.
            EXPECT_EQ(face.cornerRadius, 8);
            EXPECT_EQ(face.horizontalPadding, 0);
            EXPECT_EQ(face.minimumWidth, 0);
        }
    }
}
