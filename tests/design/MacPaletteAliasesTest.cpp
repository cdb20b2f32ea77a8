#include "design/MacPaletteAliases.h"

#include <gtest/gtest.h>

namespace {

struct AliasCase {
    const char* name;
    const MacPaletteColour& colour;
    QRgb light;
    QRgb dark;
    MacContrastColour increasedContrast;
};

// Each alias against the light and dark values (and contrast colour) its views were drawn with.
void expectAliases(const std::initializer_list<AliasCase>& cases)
{
    for (const AliasCase& alias : cases) {
        SCOPED_TRACE(alias.name);
        EXPECT_EQ(alias.colour.light, alias.light);
        EXPECT_EQ(alias.colour.dark, alias.dark);
        EXPECT_EQ(alias.colour.increasedContrast, alias.increasedContrast);
    }
}

constexpr MacContrastColour None = MacContrastColour::none;
constexpr MacContrastColour Label = MacContrastColour::label;
constexpr MacContrastColour Separator = MacContrastColour::separator;

}  // namespace

TEST(MacPaletteAliases, threadNamesAreThePaletteColoursOfTheirValues)
{
    expectAliases({
        {"canvas", MacThreadPalette::canvas, 0xFCFAFD, 0x141217, None},
        {"surface", MacThreadPalette::surface, 0xF1EDF4, 0x211E26, None},
        {"raisedCanvas", MacThreadPalette::raisedCanvas, 0xFFFDFF, 0x29242F, None},
        {"ink", MacThreadPalette::ink, 0x251F2A, 0xF7F2F9, Label},
        {"secondaryInk", MacThreadPalette::secondaryInk, 0x514859, 0xC8BFCE, Label},
        {"tertiaryInk", MacThreadPalette::tertiaryInk, 0x675D6F, 0xADA2B5, Label},
        {"separator", MacThreadPalette::separator, 0xDAD3DF, 0x39333F, Separator},
        {"success", MacThreadPalette::success, 0x0B7468, 0x5FD6C7, None},
        {"warning", MacThreadPalette::warning, 0x774909, 0xFFD48A, None},
        {"warningWash", MacThreadPalette::warningWash, 0xFBEFD6, 0x433522, None},
        {"danger", MacThreadPalette::danger, 0xC81E4A, 0xFF6482, None},
        {"dangerWash", MacThreadPalette::dangerWash, 0xFBE7EC, 0x3A1922, None},
    });
}

TEST(MacPaletteAliases, contentNamesAreThePaletteColoursOfTheirValues)
{
    expectAliases({
        {"base", MacContentPalette::base, 0xFCFAFD, 0x141217, None},
        {"surface", MacContentPalette::surface, 0xF1EDF4, 0x211E26, None},
        {"card", MacContentPalette::card, 0xFFFDFF, 0x29242F, None},
        {"hover", MacContentPalette::hover, 0xEEE7F3, 0x302937, None},
        {"ink", MacContentPalette::ink, 0x251F2A, 0xF7F2F9, Label},
        {"muted", MacContentPalette::muted, 0x514859, 0xC8BFCE, Label},
        {"faint", MacContentPalette::faint, 0x675D6F, 0xADA2B5, Label},
        {"separator", MacContentPalette::separator, 0xDAD3DF, 0x39333F, Separator},
        {"positive", MacContentPalette::positive, 0x0B7468, 0x5FD6C7, None},
        {"warning", MacContentPalette::warning, 0x774909, 0xFFD48A, None},
        {"warningWash", MacContentPalette::warningWash, 0xFBEFD6, 0x433522, None},
        {"negative", MacContentPalette::negative, 0xC81E4A, 0xFF6482, None},
    });
}
