#include "design/MacAppearancePreferences.h"

#include "design/MacApplicationAppearance.h"
#include "platform/UserDefaults.h"
#include "support/FakeAppearanceSource.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString GlassTheme = u"mac.glassTheme"_s;
const QString Appearance = u"mac.appearance"_s;
const QString PanelLayout = u"mac.panelLayout"_s;
const QString ExpandedLayout = u"mac.expandedLayout"_s;
const QString BackdropOpacity = u"mac.backdropOpacity"_s;
const QString ThemeColour = u"mac.themeColour"_s;
const QString UIScale = u"mac.uiScale"_s;

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

class MacAppearancePreferencesTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(u"CorvaneMac.ini"_s); }

    // Settings as another program or a hand edit might leave them.
    void writeIni(const QByteArray& lines) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
    }

    UserDefaults& defaults()
    {
        if (!m_defaults)
            m_defaults = std::make_unique<UserDefaults>(path());
        return *m_defaults;
    }

    MacAppearancePreferences& preferences()
    {
        if (!m_preferences)
            m_preferences = std::make_unique<MacAppearancePreferences>(defaults(), &m_application);
        return *m_preferences;
    }

    QTemporaryDir m_dir;
    FakeAppearanceSource m_source;
    MacApplicationAppearance m_application{m_source};
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<MacAppearancePreferences> m_preferences;
};

}  // namespace

TEST_F(MacAppearancePreferencesTest, freshDefaults)
{
    const MacAppearancePreferences& prefs = preferences();
    EXPECT_EQ(prefs.glassTheme(), MacGlassTheme::frostedDark);
    EXPECT_EQ(prefs.selection(), MacAppearance::dark);
    EXPECT_EQ(prefs.panelLayout(), MacPanelLayout::portrait);
    EXPECT_EQ(prefs.expandedLayout(), MacPanelLayout::portrait);
    EXPECT_EQ(prefs.backdropOpacity(), 70);
    EXPECT_TRUE(prefs.accentColours());
    EXPECT_EQ(prefs.themeColour(), u"#E1FF42");
    EXPECT_TRUE(prefs.showPortrait());
    EXPECT_TRUE(prefs.showCaptions());
    EXPECT_FALSE(prefs.greyscaleFace());
    EXPECT_FALSE(prefs.hairGlowOnSpeak());
    EXPECT_FALSE(prefs.speakersFolded());
    EXPECT_FALSE(prefs.faceHintDone());
    EXPECT_FALSE(prefs.lowResource());
    EXPECT_EQ(prefs.uiScalePercent(), 100);
    EXPECT_EQ(prefs.uiScale(), 1.0);
    EXPECT_EQ(prefs.theme(), MacTheme::defaultTheme());
}

TEST_F(MacAppearancePreferencesTest, storedValuesAreRead)
{
    defaults().setString(GlassTheme, u"clearGlass"_s);
    defaults().setString(Appearance, u"system"_s);
    defaults().setString(PanelLayout, u"pill"_s);
    defaults().setString(ExpandedLayout, u"textOnly"_s);
    defaults().setInt(BackdropOpacity, 0);
    defaults().setBool(u"mac.accentColours"_s, false);
    defaults().setString(ThemeColour, u"#3366cc"_s);
    defaults().setBool(u"mac.showPortrait"_s, false);
    defaults().setBool(u"mac.greyscaleFace"_s, true);
    defaults().setBool(u"mac.lowResource"_s, true);
    defaults().setBool(u"mac.faceHintDone"_s, true);
    defaults().setInt(UIScale, 125);
    const MacAppearancePreferences& prefs = preferences();
    EXPECT_EQ(prefs.glassTheme(), MacGlassTheme::clearGlass);
    EXPECT_EQ(prefs.selection(), MacAppearance::system);
    EXPECT_EQ(prefs.panelLayout(), MacPanelLayout::pill);
    EXPECT_EQ(prefs.expandedLayout(), MacPanelLayout::textOnly);
    EXPECT_EQ(prefs.backdropOpacity(), 0) << "a stored zero is not an absent key";
    EXPECT_FALSE(prefs.accentColours());
    EXPECT_EQ(prefs.themeColour(), u"#3366CC");
    EXPECT_FALSE(prefs.showPortrait());
    EXPECT_TRUE(prefs.greyscaleFace());
    EXPECT_TRUE(prefs.lowResource());
    EXPECT_TRUE(prefs.faceHintDone());
    EXPECT_EQ(prefs.uiScalePercent(), 125);
    EXPECT_EQ(prefs.theme(), MacTheme::make(u"#3366CC", false, true, false));
}

TEST_F(MacAppearancePreferencesTest, fallbacksFollowTheStoredGlassThemeAndLayout)
{
    defaults().setString(GlassTheme, u"frostedLight"_s);
    defaults().setString(PanelLayout, u"textOnly"_s);
    EXPECT_EQ(preferences().selection(), MacAppearance::light);
    EXPECT_EQ(preferences().backdropOpacity(), 78);
    EXPECT_EQ(preferences().expandedLayout(), MacPanelLayout::textOnly);
}

TEST_F(MacAppearancePreferencesTest, aStoredPillExpandsToPortrait)
{
    defaults().setString(PanelLayout, u"pill"_s);
    defaults().setString(ExpandedLayout, u"pill"_s);
    EXPECT_EQ(preferences().panelLayout(), MacPanelLayout::pill);
    EXPECT_EQ(preferences().expandedLayout(), MacPanelLayout::portrait);
}

// Every key holding something of the wrong kind, not a number, infinite or huge.
TEST_F(MacAppearancePreferencesTest, unreadableOrOutOfRangeValuesFallBackOrAreClamped)
{
    using Check = std::function<void(const MacAppearancePreferences&)>;
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        Check check;
    };
    const auto uiScale = [](int expected) {
        return Check([expected](const MacAppearancePreferences& p) { EXPECT_EQ(p.uiScalePercent(), expected); });
    };
    const auto opacity = [](int expected) {
        return Check([expected](const MacAppearancePreferences& p) { EXPECT_EQ(p.backdropOpacity(), expected); });
    };
    const auto flag = [](MacAppearanceFlag which, bool expected) {
        return Check([which, expected](const MacAppearancePreferences& p) { EXPECT_EQ(p.flag(which), expected); });
    };
    const auto colour = [](const char16_t* expected) {
        return Check([expected](const MacAppearancePreferences& p) { EXPECT_EQ(p.themeColour(), expected); });
    };
    const Case cases[] = {
        {"glassThemeNumber", [](UserDefaults& d) { d.setInt(GlassTheme, 2); },
         [](const auto& p) { EXPECT_EQ(p.glassTheme(), MacGlassTheme::frostedDark); }},
        {"glassThemeWrongCase", [](UserDefaults& d) { d.setString(GlassTheme, u"ClearGlass"_s); },
         [](const auto& p) { EXPECT_EQ(p.glassTheme(), MacGlassTheme::frostedDark); }},
        {"appearanceFlag", [](UserDefaults& d) { d.setBool(Appearance, true); },
         [](const auto& p) { EXPECT_EQ(p.selection(), MacAppearance::dark); }},
        {"appearanceUnknown",
         [](UserDefaults& d) {
             d.setString(GlassTheme, u"frostedLight"_s);
             d.setString(Appearance, u"sepia"_s);
         },
         [](const auto& p) { EXPECT_EQ(p.selection(), MacAppearance::light); }},
        {"panelLayoutList", [](UserDefaults& d) { d.setStringList(PanelLayout, {u"pill"_s}); },
         [](const auto& p) { EXPECT_EQ(p.panelLayout(), MacPanelLayout::portrait); }},
        {"expandedLayoutNumber",
         [](UserDefaults& d) {
             d.setString(PanelLayout, u"textOnly"_s);
             d.setInt(ExpandedLayout, 0);
         },
         [](const auto& p) { EXPECT_EQ(p.expandedLayout(), MacPanelLayout::textOnly); }},
        {"opacityText", [](UserDefaults& d) { d.setString(BackdropOpacity, u"40"_s); }, opacity(70)},
        {"opacityFraction", [](UserDefaults& d) { d.setDouble(BackdropOpacity, 40.5); }, opacity(70)},
        {"opacityFlag", [](UserDefaults& d) { d.setBool(BackdropOpacity, true); }, opacity(70)},
        {"opacityNaN", [](UserDefaults& d) { d.setDouble(BackdropOpacity, NotANumber); }, opacity(70)},
        {"opacityInfinite", [](UserDefaults& d) { d.setDouble(BackdropOpacity, Infinity); }, opacity(70)},
        {"opacityHuge", [](UserDefaults& d) { d.setDouble(BackdropOpacity, 1e300); }, opacity(100)},
        {"opacityHugeNegative", [](UserDefaults& d) { d.setDouble(BackdropOpacity, -1e300); }, opacity(0)},
        {"opacityAboveRange", [](UserDefaults& d) { d.setInt(BackdropOpacity, 250); }, opacity(100)},
        {"opacityBelowRange", [](UserDefaults& d) { d.setInt(BackdropOpacity, -5); }, opacity(0)},
        {"opacityWholeDouble", [](UserDefaults& d) { d.setDouble(BackdropOpacity, 40.0); }, opacity(40)},
        {"themeColourNumber", [](UserDefaults& d) { d.setInt(ThemeColour, 0xA1B2C3); }, colour(u"#E1FF42")},
        {"themeColourNoHash", [](UserDefaults& d) { d.setString(ThemeColour, u"a1b2c3"_s); }, colour(u"#E1FF42")},
        {"themeColourNotHex", [](UserDefaults& d) { d.setString(ThemeColour, u"#A1B2CG"_s); }, colour(u"#E1FF42")},
        {"themeColourHuge", [](UserDefaults& d) { d.setString(ThemeColour, QString(100000, u'A')); },
         colour(u"#E1FF42")},
        {"accentColoursText", [](UserDefaults& d) { d.setString(u"mac.accentColours"_s, u"false"_s); },
         flag(MacAppearanceFlag::accentColours, true)},
        {"showPortraitZero", [](UserDefaults& d) { d.setInt(u"mac.showPortrait"_s, 0); },
         flag(MacAppearanceFlag::showPortrait, true)},
        {"showCaptionsNaN", [](UserDefaults& d) { d.setDouble(u"mac.showCaptions"_s, NotANumber); },
         flag(MacAppearanceFlag::showCaptions, true)},
        {"greyscaleFaceText", [](UserDefaults& d) { d.setString(u"mac.greyscaleFace"_s, u"true"_s); },
         flag(MacAppearanceFlag::greyscaleFace, false)},
        {"hairGlowOne", [](UserDefaults& d) { d.setInt(u"mac.hairGlowOnSpeak"_s, 1); },
         flag(MacAppearanceFlag::hairGlowOnSpeak, false)},
        {"speakersFoldedInfinite", [](UserDefaults& d) { d.setDouble(u"mac.speakersFolded"_s, Infinity); },
         flag(MacAppearanceFlag::speakersFolded, false)},
        {"lowResourceList", [](UserDefaults& d) { d.setStringList(u"mac.lowResource"_s, {u"true"_s}); },
         flag(MacAppearanceFlag::lowResource, false)},
        {"faceHintDoneText", [](UserDefaults& d) { d.setString(u"mac.faceHintDone"_s, u"yes"_s); },
         [](const auto& p) { EXPECT_FALSE(p.faceHintDone()); }},
        {"uiScaleText", [](UserDefaults& d) { d.setString(UIScale, u"120"_s); }, uiScale(100)},
        {"uiScaleAboveRange", [](UserDefaults& d) { d.setInt(UIScale, 200); }, uiScale(135)},
        {"uiScaleBelowRange", [](UserDefaults& d) { d.setInt(UIScale, 50); }, uiScale(80)},
        {"uiScaleFraction", [](UserDefaults& d) { d.setDouble(UIScale, 99.5); }, uiScale(100)},
        {"uiScaleNaN", [](UserDefaults& d) { d.setDouble(UIScale, NotANumber); }, uiScale(100)},
        {"uiScaleInfinite", [](UserDefaults& d) { d.setDouble(UIScale, -Infinity); }, uiScale(100)},
        {"uiScaleHuge", [](UserDefaults& d) { d.setDouble(UIScale, 1e300); }, uiScale(135)},
        {"uiScaleBeyondInt", [](UserDefaults& d) { d.setDouble(UIScale, -4294967296.0); }, uiScale(80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        {
            UserDefaults stored(path());
            c.store(stored);
        }
        UserDefaults defaults(path());
        const MacAppearancePreferences prefs(defaults);
        c.check(prefs);
    }
}

TEST_F(MacAppearancePreferencesTest, handEditedNumbersThatAreNotFiniteFallBack)
{
    writeIni("mac.uiScale=nan\nmac.backdropOpacity=1e999\nmac.glassTheme=clearGlass\n");
    EXPECT_EQ(preferences().uiScalePercent(), 100);
    EXPECT_EQ(preferences().backdropOpacity(), 70);
    EXPECT_EQ(preferences().glassTheme(), MacGlassTheme::frostedDark) << "a raw text is not a JSON string";
}

TEST_F(MacAppearancePreferencesTest, setGlassThemeSetsAppearanceAndOpacityWithIt)
{
    MacAppearancePreferences& prefs = preferences();
    prefs.setBackdropOpacity(40);
    QSignalSpy opacitySpy(&prefs, &MacAppearancePreferences::backdropOpacityChanged);

    prefs.setGlassTheme(MacGlassTheme::clearGlass);
    EXPECT_EQ(prefs.glassTheme(), MacGlassTheme::clearGlass);
    EXPECT_EQ(prefs.selection(), MacAppearance::dark);
    EXPECT_EQ(prefs.backdropOpacity(), 12);
    EXPECT_EQ(opacitySpy.count(), 1);
    EXPECT_EQ(defaults().stringValue(GlassTheme).valueOr({}), u"clearGlass");
    EXPECT_EQ(defaults().stringValue(Appearance).valueOr({}), u"dark");
    EXPECT_EQ(defaults().intValue(BackdropOpacity).valueOr(-1), 12);
    EXPECT_EQ(m_application.appearance(), MacAppearance::dark);

    prefs.setGlassTheme(MacGlassTheme::frostedLight);
    EXPECT_EQ(prefs.selection(), MacAppearance::light);
    EXPECT_EQ(prefs.backdropOpacity(), 78);
    EXPECT_EQ(m_application.appearance(), MacAppearance::light);
    EXPECT_EQ(m_application.current().colourScheme, ColourScheme::light);
}

TEST_F(MacAppearancePreferencesTest, setGlassThemeToTheCurrentThemeDoesNothing)
{
    MacAppearancePreferences& prefs = preferences();
    QSignalSpy spy(&prefs, &MacAppearancePreferences::glassThemeChanged);
    prefs.setGlassTheme(MacGlassTheme::frostedDark);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(defaults().contains(GlassTheme));
    EXPECT_FALSE(defaults().contains(BackdropOpacity));
}

TEST_F(MacAppearancePreferencesTest, setPanelLayoutRemembersTheExpandedLayout)
{
    MacAppearancePreferences& prefs = preferences();
    prefs.setPanelLayout(MacPanelLayout::textOnly);
    EXPECT_EQ(prefs.panelLayout(), MacPanelLayout::textOnly);
    EXPECT_EQ(prefs.expandedLayout(), MacPanelLayout::textOnly);
    EXPECT_EQ(defaults().stringValue(ExpandedLayout).valueOr({}), u"textOnly");

    prefs.setPanelLayout(MacPanelLayout::pill);
    EXPECT_EQ(prefs.panelLayout(), MacPanelLayout::pill);
    EXPECT_EQ(prefs.expandedLayout(), MacPanelLayout::textOnly);
    EXPECT_EQ(defaults().stringValue(PanelLayout).valueOr({}), u"pill");
    EXPECT_EQ(defaults().stringValue(ExpandedLayout).valueOr({}), u"textOnly");
}

TEST_F(MacAppearancePreferencesTest, setThemeColourNormalisesIgnoresMalformedTextsAndRemovesTheDefault)
{
    MacAppearancePreferences& prefs = preferences();
    QSignalSpy themeSpy(&prefs, &MacAppearancePreferences::themeChanged);
    prefs.setThemeColour(u"#a1b2c3"_s);
    EXPECT_EQ(prefs.themeColour(), u"#A1B2C3");
    EXPECT_EQ(defaults().stringValue(ThemeColour).valueOr({}), u"#A1B2C3");
    EXPECT_EQ(prefs.theme().hex, u"#A1B2C3");
    EXPECT_EQ(themeSpy.count(), 1);

    for (const QString& malformed : {u"a1b2c3"_s, u"#A1B2C"_s, u"#A1B2CG"_s, QString()}) {
        prefs.setThemeColour(malformed);
        EXPECT_EQ(prefs.themeColour(), u"#A1B2C3");
    }
    EXPECT_EQ(themeSpy.count(), 1);

    prefs.setThemeColour(u"#e1ff42"_s);
    EXPECT_EQ(prefs.themeColour(), u"#E1FF42");
    EXPECT_FALSE(defaults().contains(ThemeColour));
    EXPECT_EQ(prefs.theme(), MacTheme::defaultTheme());
}

TEST_F(MacAppearancePreferencesTest, setBackdropOpacityClampsAndAlwaysWritesTheKey)
{
    MacAppearancePreferences& prefs = preferences();
    prefs.setBackdropOpacity(150);
    EXPECT_EQ(prefs.backdropOpacity(), 100);
    prefs.setBackdropOpacity(70);
    EXPECT_EQ(defaults().intValue(BackdropOpacity).valueOr(-1), 70) << "the default is written too";
    prefs.setBackdropOpacity(-3);
    EXPECT_EQ(prefs.backdropOpacity(), 0);
    EXPECT_EQ(defaults().intValue(BackdropOpacity).valueOr(-1), 0);
}

TEST_F(MacAppearancePreferencesTest, uiScaleClampsStepsAndRemovesItsKeyAtOneHundred)
{
    MacAppearancePreferences& prefs = preferences();
    QSignalSpy spy(&prefs, &MacAppearancePreferences::uiScalePercentChanged);
    prefs.setUIScalePercent(150);
    EXPECT_EQ(prefs.uiScalePercent(), 135);
    EXPECT_EQ(defaults().intValue(UIScale).valueOr(-1), 135);
    prefs.zoomIn();
    EXPECT_EQ(prefs.uiScalePercent(), 135);
    EXPECT_EQ(spy.count(), 1);

    prefs.setUIScalePercent(132);
    prefs.zoomIn();
    EXPECT_EQ(prefs.uiScalePercent(), 135);
    prefs.setUIScalePercent(107);
    prefs.zoomOut();
    EXPECT_EQ(prefs.uiScalePercent(), 105);
    prefs.zoomOut();
    EXPECT_EQ(prefs.uiScalePercent(), 100);
    EXPECT_FALSE(defaults().contains(UIScale));
    prefs.setUIScalePercent(80);
    prefs.zoomOut();
    EXPECT_EQ(prefs.uiScalePercent(), 80);
    prefs.setUIScalePercent(std::numeric_limits<int>::min());
    EXPECT_EQ(prefs.uiScalePercent(), 80);
}

TEST_F(MacAppearancePreferencesTest, setFlagOnlyPublishes)
{
    MacAppearancePreferences& prefs = preferences();
    QSignalSpy spy(&prefs, &MacAppearancePreferences::flagChanged);
    prefs.setFlag(MacAppearanceFlag::showCaptions, false);
    EXPECT_FALSE(prefs.showCaptions());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<MacAppearanceFlag>(), MacAppearanceFlag::showCaptions);
    EXPECT_FALSE(defaults().contains(u"mac.showCaptions"_s));
    prefs.setFlag(MacAppearanceFlag::showCaptions, false);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(MacAppearancePreferencesTest, saveFlagWritesItsKeyAndRebuildsTheThemeForThemeFlags)
{
    MacAppearancePreferences& prefs = preferences();
    QSignalSpy themeSpy(&prefs, &MacAppearancePreferences::themeChanged);

    prefs.saveFlag(MacAppearanceFlag::showPortrait, true);
    EXPECT_EQ(defaults().boolValue(u"mac.showPortrait"_s).valueOr(false), true) << "written even unchanged";

    prefs.saveFlag(MacAppearanceFlag::accentColours, true);
    EXPECT_FALSE(defaults().contains(u"mac.accentColours"_s)) << "a theme flag is written only on change";
    prefs.saveFlag(MacAppearanceFlag::accentColours, false);
    EXPECT_FALSE(prefs.theme().accentColours);
    EXPECT_EQ(themeSpy.count(), 1);
    EXPECT_EQ(defaults().boolValue(u"mac.accentColours"_s).valueOr(true), false);

    prefs.saveFlag(MacAppearanceFlag::hairGlowOnSpeak, true);
    EXPECT_TRUE(prefs.theme().hairGlowOnSpeak);
    EXPECT_EQ(themeSpy.count(), 2);
}

TEST_F(MacAppearancePreferencesTest, aDirectlySetThemeFlagReachesTheThemeOnRebuild)
{
    MacAppearancePreferences& prefs = preferences();
    prefs.setFlag(MacAppearanceFlag::greyscaleFace, true);
    EXPECT_FALSE(prefs.theme().greyscaleFace);
    prefs.rebuildTheme();
    EXPECT_TRUE(prefs.theme().greyscaleFace);
}

TEST_F(MacAppearancePreferencesTest, markFaceHintDoneSavesOnce)
{
    MacAppearancePreferences& prefs = preferences();
    QSignalSpy spy(&prefs, &MacAppearancePreferences::faceHintDoneChanged);
    prefs.markFaceHintDone();
    prefs.markFaceHintDone();
    EXPECT_TRUE(prefs.faceHintDone());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(defaults().boolValue(u"mac.faceHintDone"_s).valueOr(false), true);
}

TEST_F(MacAppearancePreferencesTest, savedValuesAreReadBackByTheNextRun)
{
    preferences().setGlassTheme(MacGlassTheme::clearGlass);
    preferences().setThemeColour(u"#3366CC"_s);
    preferences().setUIScalePercent(115);
    preferences().saveFlag(MacAppearanceFlag::lowResource, true);
    ASSERT_TRUE(defaults().sync());

    UserDefaults again(path());
    const MacAppearancePreferences next(again);
    EXPECT_EQ(next.glassTheme(), MacGlassTheme::clearGlass);
    EXPECT_EQ(next.backdropOpacity(), 12);
    EXPECT_EQ(next.themeColour(), u"#3366CC");
    EXPECT_EQ(next.uiScalePercent(), 115);
    EXPECT_TRUE(next.lowResource());
}
