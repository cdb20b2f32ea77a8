#include "design/MacTheme.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacTheme, swatchesDeriveEdgeBandEyesAndMark)
{
    struct Case {
        const char* name;
        QString hex;
        QString perimeterLight, perimeterDark, bandLight, bandDark, eyes, mark;
    };
    const Case cases[] = {
        {"defaultKeepsItsPerimeter", u"#E1FF42"_s, u"#E1FF42"_s, u"#E1FF42"_s, u"#EDF2C8"_s, u"#51562D"_s,
         u"#E1FF42"_s, u"#879928"_s},
        {"blue", u"#3366CC"_s, u"#3366CC"_s, u"#648BD8"_s, u"#C2CBEA"_s, u"#263050"_s, u"#9DB5E6"_s,
         u"#3366CC"_s},
        {"black", u"#000000"_s, u"#000000"_s, u"#8B8B8B"_s, u"#B5B2B7"_s, u"#19161C"_s, u"#B5B5B5"_s,
         u"#656565"_s},
        {"white", u"#FFFFFF"_s, u"#A2A2A2"_s, u"#FFFFFF"_s, u"#F4F2F7"_s, u"#58565C"_s, u"#FFFFFF"_s,
         u"#909090"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacTheme::Swatches swatches = MacTheme::make(c.hex, true, false, false).swatches;
        EXPECT_EQ(swatches.perimeterLight, c.perimeterLight);
        EXPECT_EQ(swatches.perimeterDark, c.perimeterDark);
        EXPECT_EQ(swatches.bandLight, c.bandLight);
        EXPECT_EQ(swatches.bandDark, c.bandDark);
        EXPECT_EQ(swatches.eyes, c.eyes);
        EXPECT_EQ(swatches.mark, c.mark);
    }
}

TEST(MacTheme, adaptiveSwatchesPairTheLightAndDarkSets)
{
    const MacTheme theme = MacTheme::make(u"#3366CC", true, false, false);
    const MacTheme::Swatches& swatches = theme.swatches;
    EXPECT_EQ(swatches.accent.resolve(ColourScheme::light), QColor(0x33, 0x66, 0xCC));
    EXPECT_EQ(swatches.accent.resolve(ColourScheme::dark), MacThemeColour::colour(swatches.dark.accent));
    EXPECT_EQ(swatches.onAccent.resolve(ColourScheme::dark), QColor(Qt::white));
    EXPECT_EQ(swatches.focus.resolve(ColourScheme::dark), MacThemeColour::colour(u"#9DB5E6"));
    EXPECT_EQ(swatches.perimeter.resolve(ColourScheme::dark), MacThemeColour::colour(u"#648BD8"));
    EXPECT_EQ(swatches.captionBand.resolve(ColourScheme::light), MacThemeColour::colour(u"#C2CBEA"));
    EXPECT_EQ(swatches.accentWash.resolve(ColourScheme::light), MacThemeColour::colour(swatches.light.wash));
}

TEST(MacTheme, makeNormalisesTheColourAndFallsBackToTheDefault)
{
    EXPECT_EQ(MacTheme::make(u"#3366cc", true, false, false).hex, u"#3366CC");
    const MacTheme malformed = MacTheme::make(u"blue", false, true, true);
    EXPECT_EQ(malformed.hex, u"#E1FF42");
    EXPECT_FALSE(malformed.accentColours);
    EXPECT_TRUE(malformed.greyscaleFace);
    EXPECT_TRUE(malformed.hairGlowOnSpeak);
    EXPECT_EQ(malformed.swatches, MacTheme::defaultTheme().swatches);
}

TEST(MacTheme, defaultThemeIsTheDefaultColourWithAccentColours)
{
    const MacTheme& theme = MacTheme::defaultTheme();
    EXPECT_EQ(theme.hex, u"#E1FF42");
    EXPECT_TRUE(theme.accentColours);
    EXPECT_FALSE(theme.greyscaleFace);
    EXPECT_FALSE(theme.hairGlowOnSpeak);
    EXPECT_EQ(theme.swatches.light, MacThemeColour::makeControls(u"#E1FF42", false, u"#F1EDF4"));
    EXPECT_EQ(theme.swatches.dark, MacThemeColour::makeControls(u"#E1FF42", true, u"#211E26"));
    EXPECT_EQ(&theme, &MacTheme::defaultTheme());
}

TEST(MacTheme, equalityIgnoresTheSwatches)
{
    MacTheme altered = MacTheme::defaultTheme();
    altered.swatches = MacTheme::make(u"#3366CC", true, false, false).swatches;
    EXPECT_EQ(altered, MacTheme::defaultTheme());
    altered.hairGlowOnSpeak = true;
    EXPECT_NE(altered, MacTheme::defaultTheme());
    EXPECT_NE(MacTheme::make(u"#3366CC", true, false, false), MacTheme::defaultTheme());
}
