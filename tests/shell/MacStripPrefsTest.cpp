/*
 * Checks how the panel's size, position and pinned flag are read from stored defaults and written
 * back. The tests put raw values under the keys through UserDefaults, including ones the save
 * methods would not produce, and then read them through MacStripPrefs. Unusable values lead to a
 * default or to no value, and sizes are held within limits that grow with the scale.
 */
#include "shell/MacStripPrefs.h"

#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Each test gets its own temporary settings file, so keys start out absent. The order of the
// members matters: the file path needs the folder, and prefs needs defaults, so each is built
// after what it uses and destroyed before it.
struct StripPrefsFixture : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    MacStripPrefs prefs{defaults};
};

}  // namespace

// A size is used only as a list of exactly two finite numbers; one bad number drops the good one
// too. A usable size is clamped on reading, so 200 by 2000 becomes 340 by 1100 at scale 1.
TEST_F(StripPrefsFixture, aSavedSizeCountsWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> store;
        QSizeF expected;
    };
    // Captures the numbers by value, because the returned function runs long after this call has
    // ended.
    const auto list = [](QList<double> values) { return [values](UserDefaults& d) { d.setNumberList(MacStripPrefs::WindowSizeKey, values); }; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"absent", [](UserDefaults&) {}, {408, 560}},
        {"valid", list({500, 600}), {500, 600}},
        {"clampedWhenRead", list({200, 2000}), {340, 1100}},
        {"nanWidthDropsTheWholeSize", list({nan, 700}), {408, 560}},
        {"infiniteHeightDropsTheWholeSize", list({500, infinity}), {408, 560}},
        {"neitherFinite", list({nan, -infinity}), {408, 560}},
        {"threeNumbers", list({500, 600, 700}), {408, 560}},
        {"oneNumber", list({500}), {408, 560}},
        {"text", [](UserDefaults& d) { d.setString(MacStripPrefs::WindowSizeKey, u"500x600"_s); }, {408, 560}},
        {"textInList", [](UserDefaults& d) { d.setStringList(MacStripPrefs::WindowSizeKey, {u"500"_s, u"600"_s}); }, {408, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so the value of the previous case has to go first; "absent"
        // depends on it.
        defaults.remove(MacStripPrefs::WindowSizeKey);
        c.store(defaults);
        EXPECT_EQ(prefs.windowSize(1.0), c.expected);
    }
    defaults.remove(MacStripPrefs::WindowSizeKey);
    // 408 * 1.25 = 510 and 560 * 1.25 = 700.
    EXPECT_EQ(prefs.windowSize(1.25), QSizeF(510, 700)) << "the scaled default";
    defaults.setNumberList(MacStripPrefs::WindowSizeKey, {nan, 700});
    EXPECT_EQ(prefs.windowSize(1.25), QSizeF(510, 700)) << "an unusable size gives the scaled default too";
}

// The limits are scaled before clamping: the least width is 340 * 1.2 = 408 and the greatest
// height 1100 * 1.2 = 1320. The clamped numbers are what gets stored.
TEST_F(StripPrefsFixture, savingClampsForTheScale)
{
    prefs.saveWindowSize(100, 5000, 1.2);
    EXPECT_EQ(defaults.numberListValue(MacStripPrefs::WindowSizeKey).value(), (QList<double>{408, 1320}));
}

// A list under the panel key settles the matter even when it is empty or unusable, and then there
// is no position. Only a missing key or a value that is not a list lets the strip's point through.
TEST_F(StripPrefsFixture, theStripsOlderPointCountsOnlyWhileThePanelKeyHoldsNoList)
{
    const QPointF strip(30, 700);
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> storePanelPoint;
        std::optional<QPointF> expected;
    };
    const auto list = [](QList<double> values) { return [values](UserDefaults& d) { d.setNumberList(MacStripPrefs::WindowTopLeftKey, values); }; };
    const Case cases[] = {
        {"absent", [](UserDefaults&) {}, strip},
        {"notAList", [](UserDefaults& d) { d.setString(MacStripPrefs::WindowTopLeftKey, u"30,700"_s); }, strip},
        {"valid", list({-40.5, 880}), QPointF(-40.5, 880)},
        {"threeNumbers", list({1, 2, 3}), std::nullopt},
        {"infiniteNumber", list({std::numeric_limits<double>::infinity(), 2}), std::nullopt},
        {"nanNumber", list({1, std::numeric_limits<double>::quiet_NaN()}), std::nullopt},
        {"textAndNumber", [](UserDefaults& d) { d.setStringList(MacStripPrefs::WindowTopLeftKey, {u"a"_s, u"2"_s}); }, std::nullopt},
        {"emptyList", list({}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(MacStripPrefs::WindowTopLeftKey);
        // The strip's point is stored for every case, so an expected nullopt proves that it was
        // passed over and not merely missing.
        defaults.setNumberList(MacStripPrefs::StripTopLeftKey, {strip.x(), strip.y()});
        c.storePanelPoint(defaults);
        EXPECT_EQ(prefs.topLeft(), c.expected);
    }
    defaults.remove(MacStripPrefs::WindowTopLeftKey);
    defaults.setNumberList(MacStripPrefs::StripTopLeftKey, {1, 2, 3});
    EXPECT_EQ(prefs.topLeft(), std::nullopt) << "the strip's point counts only as two finite numbers too";
    defaults.remove(MacStripPrefs::StripTopLeftKey);
    EXPECT_EQ(prefs.topLeft(), std::nullopt);
    // Both keys are absent at this point, so the value read back can only come from this save.
    prefs.saveTopLeft({-40.5, 880});
    EXPECT_EQ(prefs.topLeft(), QPointF(-40.5, 880));
    EXPECT_FALSE(defaults.contains(MacStripPrefs::StripTopLeftKey)) << "the strip's older key is never written";
}

TEST_F(StripPrefsFixture, pinnedDefaultsToFalse)
{
    EXPECT_FALSE(prefs.pinned());
    // Text such as "yes" does not count as true, and saving a real flag replaces it.
    defaults.setString(MacStripPrefs::WindowPinnedKey, u"yes"_s);
    EXPECT_FALSE(prefs.pinned());
    prefs.savePinned(true);
    EXPECT_TRUE(prefs.pinned());
}
