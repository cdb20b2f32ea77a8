#include "design/MacWindowBackdrop.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTokens.h"
#include "platform/UserDefaults.h"
#include "support/FakeAppearanceSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace MacEnvironment;

namespace {

class MacWindowBackdropTest : public ::testing::Test {
protected:
    // The backdrop over a content widget, with a view two levels below it.
    MacWindowBackdrop& backdrop()
    {
        if (!m_backdrop) {
            auto* content = new QWidget;
            m_view = new QWidget(new QWidget(content));
            m_backdrop = std::make_unique<MacWindowBackdrop>(m_preferences, m_application, content);
        }
        return *m_backdrop;
    }

    QWidget* view()
    {
        backdrop();
        return m_view;
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(u"CorvaneMac.ini"_s)};
    FakeAppearanceSource m_source{SystemAppearance{ColourScheme::dark, false, false, false}};
    MacApplicationAppearance m_application{m_source};
    MacAppearancePreferences m_preferences{m_defaults, &m_application};
    std::unique_ptr<MacWindowBackdrop> m_backdrop;
    QWidget* m_view = nullptr;
};

}  // namespace

TEST_F(MacWindowBackdropTest, contentSeesTheAppearanceSettings)
{
    m_preferences.setPanelLayout(MacPanelLayout::textOnly);
    m_preferences.saveFlag(MacAppearanceFlag::showPortrait, false);
    m_preferences.saveFlag(MacAppearanceFlag::accentColours, false);
    EXPECT_EQ(value<MacGlassThemeKey>(view()), MacGlassTheme::frostedDark);
    EXPECT_EQ(value<MacGlassKey>(view()), MacGlassLevel::glass(0.7));
    EXPECT_EQ(value<MacPanelLayoutKey>(view()), MacPanelLayout::textOnly);
    EXPECT_FALSE(value<MacShowPortraitKey>(view()));
    EXPECT_FALSE(value<MacAccentKey>(view()));
    EXPECT_EQ(value<MacThemeKey>(view()), m_preferences.theme());
    EXPECT_FALSE(value<MacLowResourceKey>(view()));
    EXPECT_EQ(value<MacColourSchemeKey>(view()), ColourScheme::dark);
    EXPECT_EQ(backdrop().palette().color(QPalette::Highlight), QColor(0xE1, 0xFF, 0x42));
}

TEST_F(MacWindowBackdropTest, changesReachObservingViewsAtOnce)
{
    int refreshes = 0;
    MacGlassLevel seen;
    observe(view(), [&] {
        ++refreshes;
        seen = value<MacGlassKey>(view());
    });
    m_preferences.setBackdropOpacity(40);
    EXPECT_EQ(seen, MacGlassLevel::glass(0.4));
    m_preferences.setThemeColour(u"#3366CC"_s);
    EXPECT_EQ(value<MacThemeKey>(view()).hex, u"#3366CC");
    EXPECT_EQ(backdrop().palette().color(QPalette::Highlight), QColor(0x3A, 0x6C, 0xCE)) << "the dark accent";
    const int before = refreshes;
    m_preferences.setBackdropOpacity(40);
    EXPECT_EQ(refreshes, before);
}

TEST_F(MacWindowBackdropTest, increasedContrastOrReducedTransparencyMakeEverySurfaceSolid)
{
    m_preferences.setBackdropOpacity(100);
    m_source.set({ColourScheme::dark, true, false, false});
    EXPECT_EQ(value<MacGlassKey>(view()), MacGlassLevel::solid());
    EXPECT_TRUE(value<MacIncreasedContrastKey>(view()));
    m_source.set({ColourScheme::dark, false, false, true});
    EXPECT_EQ(value<MacGlassKey>(view()), MacGlassLevel::solid());
    m_source.set({ColourScheme::dark, false, false, false});
    EXPECT_EQ(value<MacGlassKey>(view()), MacGlassLevel::glass(1.0));
}

TEST_F(MacWindowBackdropTest, anOpacityOfZeroIsStillGlass)
{
    m_preferences.setBackdropOpacity(0);
    EXPECT_EQ(value<MacGlassKey>(view()), MacGlassLevel::glass(0));
}

TEST_F(MacWindowBackdropTest, aLightAppearanceAlwaysDrawsFrostedLight)
{
    m_source.set({ColourScheme::light, false, false, false});
    for (const MacGlassTheme chosen : {MacGlassTheme::clearGlass, MacGlassTheme::frostedDark}) {
        m_preferences.setGlassTheme(chosen);
        m_application.setAppearance(MacAppearance::system);
        EXPECT_EQ(value<MacGlassThemeKey>(view()), MacGlassTheme::frostedLight);
        EXPECT_EQ(MacGlassTokens::resolve(view()), MacGlassTokens::of(MacGlassTheme::frostedLight));
    }
}

TEST_F(MacWindowBackdropTest, aDarkAppearanceDrawsFrostedDarkInPlaceOfFrostedLight)
{
    EXPECT_EQ(MacWindowBackdrop::effectiveGlassTheme(ColourScheme::dark, MacGlassTheme::frostedLight),
              MacGlassTheme::frostedDark);
    EXPECT_EQ(MacWindowBackdrop::effectiveGlassTheme(ColourScheme::dark, MacGlassTheme::clearGlass),
              MacGlassTheme::clearGlass);
    m_preferences.setGlassTheme(MacGlassTheme::frostedLight);
    m_application.setAppearance(MacAppearance::dark);
    EXPECT_EQ(value<MacGlassThemeKey>(view()), MacGlassTheme::frostedDark);
}

TEST_F(MacWindowBackdropTest, reduceMotionTurnsLowResourceOn)
{
    m_source.set({ColourScheme::dark, false, true, false});
    EXPECT_TRUE(value<MacLowResourceKey>(view()));
    m_source.set({ColourScheme::dark, false, false, false});
    EXPECT_FALSE(value<MacLowResourceKey>(view()));
    m_preferences.saveFlag(MacAppearanceFlag::lowResource, true);
    EXPECT_TRUE(value<MacLowResourceKey>(view()));
}

TEST_F(MacWindowBackdropTest, theTokensDoNotFollowTheThemeColour)
{
    const MacGlassTokens before = MacGlassTokens::resolve(view());
    m_preferences.setThemeColour(u"#7A1FA2"_s);
    EXPECT_EQ(MacGlassTokens::resolve(view()), before);
}

TEST(MacApplicationAppearance, aForcedAppearanceOverridesTheDesktopsColourSchemeOnly)
{
    FakeAppearanceSource source({ColourScheme::light, true, true, false});
    MacApplicationAppearance application(source);
    EXPECT_EQ(application.current().colourScheme, ColourScheme::light);
    application.setAppearance(MacAppearance::dark);
    EXPECT_EQ(application.current(), (SystemAppearance{ColourScheme::dark, true, true, false}));
    source.set({ColourScheme::light, false, false, false});
    EXPECT_EQ(application.current().colourScheme, ColourScheme::dark);
    application.setAppearance(MacAppearance::system);
    EXPECT_EQ(application.current().colourScheme, ColourScheme::light);
}
