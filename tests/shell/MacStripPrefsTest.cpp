#include "shell/MacStripPrefs.h"

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct StripPrefsFixture : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacStripPrefs prefs{defaults};
};

}  // namespace

TEST_F(StripPrefsFixture, savedSizeCountsPerDimensionWithinAListOfTwo)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        QSizeF expected;
    };
    const auto list = [](QList<double> values) { return [values](UserDefaults& d) { d.setNumberList(MacStripPrefs::WindowSizeKey, values); }; };
    const Case cases[] = {
        {"absent", [](UserDefaults&) {}, {408, 560}},
        {"valid", list({500, 600}), {500, 600}},
        {"clampedWhenRead", list({200, 2000}), {340, 1100}},
        {"nanWidthTakesTheDefaultWidth", list({std::numeric_limits<double>::quiet_NaN(), 700}), {408, 700}},
        {"infiniteHeightTakesTheDefaultHeight", list({500, std::numeric_limits<double>::infinity()}), {500, 560}},
        {"neitherFinite", list({std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}), {408, 560}},
        {"threeNumbers", list({500, 600, 700}), {408, 560}},
        {"text", [](UserDefaults& d) { d.setString(MacStripPrefs::WindowSizeKey, u"500x600"_s); }, {408, 560}},
        {"textInList", [](UserDefaults& d) { d.setStringList(MacStripPrefs::WindowSizeKey, {u"500"_s, u"600"_s}); }, {408, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(MacStripPrefs::WindowSizeKey);
        c.store(defaults);
        EXPECT_EQ(prefs.windowSize(1.0), c.expected);
    }
    defaults.remove(MacStripPrefs::WindowSizeKey);
    EXPECT_EQ(prefs.windowSize(1.25), QSizeF(510, 700)) << "the scaled default";
}

TEST_F(StripPrefsFixture, savingClampsForTheScale)
{
    prefs.saveWindowSize(100, 5000, 1.2);
    EXPECT_EQ(defaults.numberListValue(MacStripPrefs::WindowSizeKey).value(), (QList<double>{408, 1320}));
}

TEST_F(StripPrefsFixture, topLeftFallsBackToTheStripWhileThePanelPointIsMissingOrUnusable)
{
    EXPECT_EQ(prefs.topLeft(), std::nullopt);
    defaults.setNumberList(MacStripPrefs::StripTopLeftKey, {30, 700});
    EXPECT_EQ(prefs.topLeft(), QPointF(30, 700));
    defaults.setNumberList(MacStripPrefs::WindowTopLeftKey, {1, 2, 3});
    EXPECT_EQ(prefs.topLeft(), QPointF(30, 700)) << "three numbers are no point";
    defaults.setNumberList(MacStripPrefs::WindowTopLeftKey, {std::numeric_limits<double>::infinity(), 2});
    EXPECT_EQ(prefs.topLeft(), QPointF(30, 700)) << "neither is a number that is not finite";
    defaults.remove(MacStripPrefs::StripTopLeftKey);
    EXPECT_EQ(prefs.topLeft(), std::nullopt);
    prefs.saveTopLeft({-40.5, 880});
    EXPECT_EQ(prefs.topLeft(), QPointF(-40.5, 880));
}

TEST_F(StripPrefsFixture, pinnedDefaultsToFalse)
{
    EXPECT_FALSE(prefs.pinned());
    defaults.setString(MacStripPrefs::WindowPinnedKey, u"yes"_s);
    EXPECT_FALSE(prefs.pinned());
    prefs.savePinned(true);
    EXPECT_TRUE(prefs.pinned());
}
