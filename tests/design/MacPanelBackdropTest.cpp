#include "design/MacPanelBackdrop.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassFrost.h"
#include "design/MacGlassTokens.h"
#include "design/MacWindowBackdrop.h"
#include "support/FakeBlurBehind.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr MacDrawingAppearance Dark{ColourScheme::dark, false};
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

MacPanelBackdrop::Look lookAt(MacGlassLevel level, bool focused, bool materialOff = false)
{
    return MacPanelBackdrop::look(level, focused, materialOff, MacGlassTheme::frostedDark, Dark);
}

}  // namespace

TEST(MacPanelBackdrop, frostAndTintFollowTheGlassOpacityAndFocus)
{
    struct Case {
        const char* name;
        double opacity;
        bool focused;
        double frostAlpha;
        double tintOpacity;
    };
    const Case cases[] = {
        {"focusedAtSeventy", 0.70, true, 0.774, 0.772},
        {"unfocusedAtSeventy", 0.70, false, 0.308, 0.334},
        {"focusedOpaque", 1.0, true, 0.90, 1.0},
        {"unfocusedOpaque", 1.0, false, 0.38, 1.0},
        {"unfocusedNearlyOpaque", 0.99, false, 0.3776, 0.4558},
        {"focusedClear", 0.0, true, 0.48, 0.24},
        {"focusedNegative", -0.5, true, 0.48, 0.24},
        {"unfocusedNegative", -0.5, false, 0.14, 0.04},
        {"unfocusedNotANumber", NotANumber, false, 0.14, 0.04},
        {"focusedAboveOne", 3.0, true, 0.90, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacPanelBackdrop::Look look = lookAt(MacGlassLevel::glass(c.opacity), c.focused);
        EXPECT_TRUE(look.frost);
        EXPECT_NEAR(look.frostAlpha, c.frostAlpha, 1e-9);
        EXPECT_NEAR(look.tintOpacity, c.tintOpacity, 1e-9);
    }
}

TEST(MacPanelBackdrop, solidHasNoFrostAndAnOpaqueTint)
{
    for (const bool focused : {true, false}) {
        const MacPanelBackdrop::Look look = lookAt(MacGlassLevel::solid(), focused);
        EXPECT_FALSE(look.frost);
        EXPECT_EQ(look.tintOpacity, 1.0);
    }
}

TEST(MacPanelBackdrop, materialOffLeavesTheTintAlone)
{
    const MacPanelBackdrop::Look look = lookAt(MacGlassLevel::glass(0.7), true, true);
    EXPECT_FALSE(look.frost);
    EXPECT_NEAR(look.tintOpacity, 0.772, 1e-9);
}

TEST(MacPanelBackdrop, theTintIsTheGlassThemesOrTheSurfaceColour)
{
    const auto tint = [](std::optional<MacGlassTheme> theme, MacDrawingAppearance appearance) {
        return MacPanelBackdrop::look(MacGlassLevel::solid(), true, false, theme, appearance).tint;
    };
    EXPECT_EQ(tint(MacGlassTheme::frostedDark, Dark), QColor(0x1E, 0x18, 0x28));
    EXPECT_EQ(tint(MacGlassTheme::frostedLight, Dark), QColor(0xFA, 0xF7, 0xFD));
    EXPECT_EQ(tint(MacGlassTheme::clearGlass, Dark), QColor(0x14, 0x10, 0x1C));
    EXPECT_EQ(tint(std::nullopt, Dark), QColor(0x14, 0x12, 0x17));
    EXPECT_EQ(tint(std::nullopt, {ColourScheme::light, false}), QColor(0xFC, 0xFA, 0xFD));
}

TEST(MacPanelBackdrop, readsMaterialsAndTheGlassThemeFromTheEnvironment)
{
    QWidget root;
    MacEnvironment::write<MacGlassThemeKey>(&root, MacGlassTheme::clearGlass);
    MacEnvironment::write<MacLowResourceKey>(&root, true);
    MacPanelBackdrop backdrop(nullptr, &root);
    backdrop.setLevel(MacGlassLevel::glass(0.5));
    EXPECT_EQ(backdrop.shownLook().tint, QColor(0x14, 0x10, 0x1C));
    EXPECT_TRUE(backdrop.shownLook().frost);
    MacEnvironment::write<MacMaterialOffKey>(&root, true);
    EXPECT_FALSE(backdrop.shownLook().frost);
}

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace

// Without a compositor nothing the backdrop leaves clear can show the desktop: it shows black.
TEST(MacPanelBackdrop, inAWindowThatCannotBlendTheBodyIsOpaqueAndTheTextReadable)
{
    for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
        for (const MacGlassTheme chosen : {MacGlassTheme::frostedDark, MacGlassTheme::frostedLight, MacGlassTheme::clearGlass}) {
            const MacGlassTheme theme = MacWindowBackdrop::effectiveGlassTheme(scheme, chosen);
            SCOPED_TRACE(int(scheme) * 10 + int(chosen));
            const MacPanelBackdrop::Look look = MacPanelBackdrop::look(MacGlassLevel::glass(0.1), true, false, theme,
                                                                       {scheme, false}, true);
            EXPECT_FALSE(look.frost);
            EXPECT_EQ(look.tintOpacity, 1);
            EXPECT_EQ(look.tint.alpha(), 255);
            EXPECT_GE(contrast(QColor(MacGlassTokens::of(theme).ink), look.tint), 4.5);
        }
    }

    QWidget root;
    root.resize(120, 80);
    MacEnvironment::write<MacGlassThemeKey>(&root, MacGlassTheme::clearGlass);
    MacEnvironment::write<MacOpaqueWindowKey>(&root, true);
    auto* backdrop = new MacPanelBackdrop(nullptr, &root);
    backdrop->setCornerRadius(20);
    backdrop->setLevel(MacGlassLevel::glass(0.2));
    backdrop->setGeometry(root.rect());
    QImage shown(root.size(), QImage::Format_ARGB32);
    shown.fill(Qt::transparent);
    backdrop->render(&shown);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 255) << "the corner too: the window's outline cuts it";
    EXPECT_EQ(qAlpha(shown.pixel(60, 40)), 255);
}

TEST(MacPanelBackdrop, focusFadesUnlessLowResource)
{
    QWidget root;
    root.resize(200, 200);
    MacPanelBackdrop backdrop(nullptr, &root);
    backdrop.setLevel(MacGlassLevel::glass(0.7));
    root.show();
    backdrop.setFocused(false);
    EXPECT_GT(backdrop.shownLook().tintOpacity, 0.334) << "fading from focused";
    MacEnvironment::write<MacLowResourceKey>(&root, true);
    backdrop.setFocused(true);
    EXPECT_NEAR(backdrop.shownLook().tintOpacity, 0.772, 1e-9) << "jumps with low resource";
}

TEST(MacGlassFrost, blursBehindTheRoundedPanelOnlyWhereTheCompositorCan)
{
    QWidget window;
    window.resize(300, 200);
    FakeBlurBehind blur;
    MacPanelBackdrop backdrop(&blur, &window);
    backdrop.setGeometry(10, 20, 200, 100);
    backdrop.setCornerRadius(20);
    backdrop.setLevel(MacGlassLevel::glass(0.7));
    window.show();
    ASSERT_FALSE(blur.regions.isEmpty());
    const QRegion region = blur.regions.last();
    EXPECT_TRUE(region.contains(QPoint(110, 70)));
    EXPECT_FALSE(region.contains(QPoint(11, 21))) << "the corner is round";
    EXPECT_FALSE(region.contains(QPoint(250, 70)));
    ASSERT_NE(backdrop.frost(), nullptr);
    EXPECT_NEAR(backdrop.frost()->alpha(), 0.774, 1e-9);

    backdrop.setLevel(MacGlassLevel::solid());
    EXPECT_TRUE(blur.regions.last().isEmpty()) << "solid surfaces remove the blur";

    FakeBlurBehind unavailable(false);
    QWidget other;
    MacPanelBackdrop plain(&unavailable, &other);
    plain.setLevel(MacGlassLevel::glass(0.7));
    other.show();
    EXPECT_TRUE(unavailable.regions.isEmpty()) << "no compositor blur: the tint alone";
}

TEST(MacGlassFrost, theSameAlphaAndRadiusChangeNothing)
{
    QWidget window;
    window.resize(100, 100);
    window.show();
    FakeBlurBehind blur;
    MacGlassFrost frost(blur, window);
    frost.show(0.5, 12);
    ASSERT_EQ(blur.regions.size(), 1);
    frost.show(0.5005, 12);
    EXPECT_EQ(frost.alpha(), 0.5);
    EXPECT_EQ(blur.regions.size(), 1);
    frost.show(0.6, 12);
    EXPECT_EQ(frost.alpha(), 0.6);
    EXPECT_EQ(blur.regions.size(), 1);
    frost.show(0.6, 16);
    EXPECT_EQ(blur.regions.size(), 2);
    frost.hide();
    EXPECT_TRUE(blur.regions.last().isEmpty());
}
