#include "design/MacGlassLevel.h"
#include "design/MacGlassTokens.h"

#include <gtest/gtest.h>

TEST(MacGlassTokens, everyThemeResolvesEveryToken)
{
    struct Case {
        MacGlassTheme theme;
        MacGlassTokens tokens;
    };
    const Case cases[] = {
        {MacGlassTheme::frostedDark,
         {0x1E1828, 0xFBF7FF, 0xC9BED2, 0xD9BCFA, 0xEEFF75, 0x211B29, 0xD9BCFA, 0x6BE38B, 0xFF9D5C, 0xFFFFFF, 0.16,
          0.22}},
        {MacGlassTheme::frostedLight,
         {0xFAF7FD, 0x211B29, 0x5E556A, 0x73459C, 0xEEFF75, 0x211B29, 0x73459C, 0x1D8A46, 0xB9500F, 0x211B29, 0.12,
          0.55}},
        {MacGlassTheme::clearGlass,
         {0x14101C, 0xFBF7FF, 0xD6CDE0, 0xD9BCFA, 0xEEFF75, 0x211B29, 0xEDE6F8, 0x6BE38B, 0xFF9D5C, 0xFFFFFF, 0.22,
          0.18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.theme).toStdString());
        EXPECT_EQ(MacGlassTokens::of(c.theme), c.tokens);
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark})
            EXPECT_EQ(MacGlassTokens::resolve(c.theme, scheme), c.tokens);
    }
}

TEST(MacGlassTokens, withoutAThemeTheColourSchemeChooses)
{
    EXPECT_EQ(MacGlassTokens::resolve(std::nullopt, ColourScheme::dark), MacGlassTokens::of(MacGlassTheme::frostedDark));
    EXPECT_EQ(MacGlassTokens::resolve(std::nullopt, ColourScheme::light),
              MacGlassTokens::of(MacGlassTheme::frostedLight));
}

TEST(MacGlassTheme, rawValuesRoundTripAndUnknownTextsNameNoCase)
{
    for (const MacGlassTheme theme : allGlassThemes)
        EXPECT_EQ(glassThemeFromRaw(rawValue(theme)), theme);
    EXPECT_EQ(rawValue(MacGlassTheme::clearGlass), u"clearGlass");
    EXPECT_EQ(glassThemeFromRaw(u"FrostedDark"), std::nullopt);
    EXPECT_EQ(glassThemeFromRaw(u""), std::nullopt);
    EXPECT_EQ(displayName(MacGlassTheme::frostedLight), u"Frosted Light");
}

TEST(MacGlassLevel, levelsAreEqualWhenBothSolidOrBothGlassAtOneOpacity)
{
    EXPECT_EQ(MacGlassLevel::solid(), MacGlassLevel());
    EXPECT_EQ(MacGlassLevel::glass(0.7), MacGlassLevel::glass(0.7));
    EXPECT_NE(MacGlassLevel::glass(0.7), MacGlassLevel::glass(0.71));
    EXPECT_NE(MacGlassLevel::glass(0), MacGlassLevel::solid());
    EXPECT_FALSE(MacGlassLevel::solid().isGlass());
    EXPECT_EQ(MacGlassLevel::glass(-2).glassOpacity(), -2);
}
