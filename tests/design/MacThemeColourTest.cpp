#include "design/MacThemeColour.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace MacThemeColour;

TEST(MacThemeColour, normalizedHexAcceptsOnlyHashAndSixDigits)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> normalized;
    };
    const Case cases[] = {
        {"lowerCase", u"#a1b2c3"_s, u"#A1B2C3"_s},
        {"upperCase", u"#E1FF42"_s, u"#E1FF42"_s},
        {"noHash", u"a1b2c3"_s, std::nullopt},
        {"fiveDigits", u"#A1B2C"_s, std::nullopt},
        {"notHex", u"#A1B2CG"_s, std::nullopt},
        {"sevenDigits", u"#A1B2C3D"_s, std::nullopt},
        {"trailingSpace", u"#A1B2C "_s, std::nullopt},
        {"sign", u"#+1B2C3"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
        {"fullWidthDigits", u"#１２３４５６"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizedHex(c.text), c.normalized);
    }
}

TEST(MacThemeColour, rgbReadsBytesAndTurnsUnreadableTextBlack)
{
    EXPECT_EQ(rgb(u"#E1FF42"), (Rgb{225 / 255.0, 1, 66 / 255.0}));
    EXPECT_EQ(rgb(u"#e1ff42"), rgb(u"#E1FF42"));
    EXPECT_EQ(rgb(u"#ZZZZZZ"), Rgb{});
    EXPECT_EQ(rgb(u"#"), Rgb{});
    EXPECT_EQ(rgb(u""), Rgb{});
    EXPECT_EQ(rgb(u"#1FFFFFFFF"), Rgb{}) << "more than 32 bits";
    // Eight digits fit in 32 bits; every channel still stays within one byte.
    EXPECT_EQ(rgb(u"#12345678"), (Rgb{0x34 / 255.0, 0x56 / 255.0, 0x78 / 255.0}));
}

TEST(MacThemeColour, hexTextKeepsTwoDigitsPerByte)
{
    EXPECT_EQ(hexText(Rgb{1, 0.5, 0}), u"#FF8000");
    EXPECT_EQ(hexText(Rgb{2, -1, std::nan("")}), u"#FF0000");
}

TEST(MacThemeColour, relativeLuminanceFollowsWcag)
{
    struct Case {
        const char* name;
        QStringView hex;
        double luminance;
    };
    const Case cases[] = {
        {"white", u"#FFFFFF", 1.0},
        {"black", u"#000000", 0.0},
        {"middleGrey", u"#808080", 0.21586050011389923},
        {"defaultTheme", u"#E1FF42", 0.8792089912457384},
        {"blue", u"#3366CC", 0.14566183081361617},
        {"linearSegment", u"#0A0A0A", (10 / 255.0) / 12.92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(relativeLuminance(rgb(c.hex)), c.luminance, 1e-12);
    }
}

TEST(MacThemeColour, adjustLuminanceBisectsTowardWhiteOrBlack)
{
    struct Case {
        const char* name;
        QStringView hex;
        double target;
        Direction direction;
        QStringView adjusted;
    };
    const Case cases[] = {
        {"blackToWhiteEndsAtFractionOne", u"#000000", 1.0, Direction::lighten, u"#FFFFFF"},
        {"blackToHalf", u"#000000", 0.5, Direction::lighten, u"#BCBCBC"},
        {"whiteToFifth", u"#FFFFFF", 0.2, Direction::darken, u"#7C7C7C"},
        {"blueDarkened", u"#3366CC", 0.1, Direction::darken, u"#2B55AB"},
        {"alreadyDarkerUnchanged", u"#3366CC", 0.26, Direction::darken, u"#3366CC"},
        {"alreadyLighterUnchanged", u"#E1FF42", 0.3, Direction::lighten, u"#E1FF42"},
        {"atLighteningTargetUnchanged", u"#FFFFFF", 1.0, Direction::lighten, u"#FFFFFF"},
        {"unnormalisedTextKeptAsGiven", u"#abcdef", 0.01, Direction::lighten, u"#abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adjustLuminance(c.hex, c.target, c.direction), c.adjusted);
    }
}

TEST(MacThemeColour, adjustedColoursReachTheirTarget)
{
    for (const QStringView hex : {u"#000000", u"#3366CC", u"#7A1FA2", u"#E1FF42", u"#FFFFFF"}) {
        for (const double target : {0.05, 0.16, 0.26, 0.46, 0.91}) {
            SCOPED_TRACE(hex.toString().toStdString() + " to " + std::to_string(target));
            // A byte of rounding may land just short; the colour is still within one step.
            const double lightened = relativeLuminance(rgb(adjustLuminance(hex, target, Direction::lighten)));
            EXPECT_GE(lightened, target - 0.005);
            const double darkened = relativeLuminance(rgb(adjustLuminance(hex, target, Direction::darken)));
            EXPECT_LT(darkened, target + 0.005);
        }
    }
}

TEST(MacThemeColour, makeControlsHoldsLuminanceTargets)
{
    struct Case {
        const char* name;
        QStringView hex;
        bool dark;
        Controls controls;
    };
    const Case cases[] = {
        {"defaultLight", u"#E1FF42", false,
         {u"#E1FF42"_s, u"#E6FF5E"_s, u"#829426"_s, u"#000000"_s, u"#384010"_s, u"#EFF0D9"_s, u"#768623"_s}},
        {"defaultDark", u"#E1FF42", true,
         {u"#E1FF42"_s, u"#E6FF5E"_s, u"#E1FF42"_s, u"#000000"_s, u"#ECFF85"_s, u"#3E402A"_s, u"#E1FF42"_s}},
        {"blueLight", u"#3366CC", false,
         {u"#3366CC"_s, u"#2B57AD"_s, u"#3366CC"_s, u"#FFFFFF"_s, u"#1D3A73"_s, u"#D4D9EE"_s, u"#3366CC"_s}},
        {"blueDark", u"#3366CC", true,
         {u"#3A6CCE"_s, u"#315CAF"_s, u"#3A6CCE"_s, u"#FFFFFF"_s, u"#F2F5FC"_s, u"#252A3F"_s, u"#9DB5E6"_s}},
        {"blackDark", u"#000000", true,
         {u"#6F6F6F"_s, u"#5E5E5E"_s, u"#6F6F6F"_s, u"#FFFFFF"_s, u"#F5F5F5"_s, u"#2D2A31"_s, u"#B5B5B5"_s}},
        {"whiteLight", u"#FFFFFF", false,
         {u"#8B8B8B"_s, u"#9C9C9C"_s, u"#8B8B8B"_s, u"#000000"_s, u"#3C3C3C"_s, u"#E2DEE4"_s, u"#7E7E7E"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Controls controls = makeControls(c.hex, c.dark, c.dark ? u"#211E26" : u"#F1EDF4");
        EXPECT_EQ(controls, c.controls) << controls.accent.toStdString() << " " << controls.pressed.toStdString()
                                        << " " << controls.outline.toStdString() << " "
                                        << controls.ink.toStdString() << " " << controls.wash.toStdString() << " "
                                        << controls.focus.toStdString();
    }
    // Rounding to bytes after the bisection may land a hair under the target.
    const Controls blackDark = makeControls(u"#000000", true, u"#211E26");
    EXPECT_GE(relativeLuminance(rgb(blackDark.accent)), 0.16 - 0.005);
    EXPECT_GE(relativeLuminance(rgb(blackDark.ink)), 0.91 - 0.005);
}

TEST(MacThemeColour, waveformColoursFollowTheGlassTheme)
{
    struct Case {
        const char* name;
        QStringView hex;
        MacGlassTheme glassTheme;
        WaveformColours colours;
    };
    const Case cases[] = {
        {"defaultFrostedDark", u"#E1FF42", MacGlassTheme::frostedDark, {u"#E1FF42"_s, u"#EDFF8E"_s}},
        {"defaultFrostedLight", u"#E1FF42", MacGlassTheme::frostedLight, {u"#535E18"_s, u"#7E8652"_s}},
        {"defaultClearGlass", u"#E1FF42", MacGlassTheme::clearGlass, {u"#E1FF42"_s, u"#F0FFA0"_s}},
        {"blueFrostedDark", u"#3366CC", MacGlassTheme::frostedDark, {u"#7195DC"_s, u"#AABFEA"_s}},
        {"lowerCaseBlueClearGlass", u"#3366cc", MacGlassTheme::clearGlass, {u"#9AB3E6"_s, u"#CCD9F2"_s}},
        {"malformedIsDefault", u"3366CC", MacGlassTheme::frostedLight, {u"#535E18"_s, u"#7E8652"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(waveformColours(c.hex, c.glassTheme), c.colours);
    }
}

TEST(MacThemeColour, hueBrightnessHoldsBrightnessWithinThirtyToNinety)
{
    struct Case {
        const char* name;
        QStringView hex;
        HueBrightness expected;
    };
    const Case cases[] = {
        {"defaultTheme", u"#E1FF42", {19, 63}},
        {"blue", u"#3366CC", {61, 50}},
        {"purple", u"#7A1FA2", {78, 38}},
        {"nearWhite", u"#FEFEFE", {0, 90}},
        {"nearBlack", u"#010101", {0, 30}},
        {"malformedIsDefault", u"#E1FF4", {19, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hueBrightness(c.hex), c.expected);
    }
}

TEST(MacThemeColour, fromHueBrightnessUsesSaturationEightyFive)
{
    struct Case {
        const char* name;
        double hue;
        double brightness;
        QStringView hex;
    };
    const Case cases[] = {
        {"red", 0, 50, u"#EC1313"},
        {"fullTurnIsRed", 100, 50, u"#EC1313"},
        {"green", 33, 60, u"#46F042"},
        {"darkCyan", 50, 30, u"#0B8E8E"},
        {"paleBlue", 66, 90, u"#D0D2FB"},
        {"yellow", 17, 45, u"#D0D411"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromHueBrightness(c.hue, c.brightness), c.hex);
    }
}

TEST(MacThemeColour, everyControlPositionSurvivesTheRoundTrip)
{
    for (int hue = 0; hue < 100; ++hue) {
        for (int brightness = 30; brightness <= 90; ++brightness) {
            const HueBrightness back = hueBrightness(fromHueBrightness(hue, brightness));
            ASSERT_EQ(back, (HueBrightness{hue, brightness})) << hue << " " << brightness;
        }
    }
}
