#include "design/MacPalette.h"

#include <gtest/gtest.h>

namespace {

constexpr MacDrawingAppearance Light{ColourScheme::light, false};
constexpr MacDrawingAppearance Dark{ColourScheme::dark, false};
constexpr MacDrawingAppearance ContrastLight{ColourScheme::light, true};
constexpr MacDrawingAppearance ContrastDark{ColourScheme::dark, true};

}  // namespace

TEST(MacPalette, coloursFollowTheDrawingAppearance)
{
    EXPECT_EQ(MacPalette::surface.resolve(Light), QColor(0xFC, 0xFA, 0xFD));
    EXPECT_EQ(MacPalette::surface.resolve(Dark), QColor(0x14, 0x12, 0x17));
    EXPECT_EQ(MacPalette::canvas.resolve(Light), QColor(0xF1, 0xED, 0xF4));
    EXPECT_EQ(MacPalette::dangerWash.resolve(Dark), QColor(0x3A, 0x19, 0x22));
    EXPECT_EQ(MacPalette::scrim.resolve(Dark), QColor(Qt::black));
    EXPECT_EQ(MacPalette::ink.resolve(Light).alpha(), 255);
}

TEST(MacPalette, increasedContrastUsesTheDesktopLabelAndSeparatorColours)
{
    EXPECT_EQ(MacPalette::ink.resolve(ContrastLight), QColor(Qt::black));
    EXPECT_NE(MacPalette::ink.resolve(ContrastLight), MacPalette::ink.resolve(Light));
    EXPECT_EQ(MacPalette::inkTertiary.resolve(ContrastDark), QColor(Qt::white));
    EXPECT_NE(MacPalette::separator.resolve(ContrastDark), MacPalette::separator.resolve(Dark));
    // Colours without a contrast variant keep their light or dark value.
    EXPECT_EQ(MacPalette::surface.resolve(ContrastLight), QColor(0xFC, 0xFA, 0xFD));
    EXPECT_EQ(MacPalette::warning.resolve(ContrastDark), QColor(0xFF, 0xD4, 0x8A));
}

TEST(MacPalette, stopIsTheSameInEveryAppearance)
{
    for (const MacDrawingAppearance appearance : {Light, Dark, ContrastLight, ContrastDark})
        EXPECT_EQ(MacPalette::stop.resolve(appearance), QColor(200, 30, 74));
}
