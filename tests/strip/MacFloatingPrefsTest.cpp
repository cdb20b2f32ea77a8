/*
 * Checks how the floating panel's settings are read from and written to a defaults file in a
 * temporary folder. Tests store raw values or use the setters, then read back through
 * MacFloatingPrefs. Values it cannot use fall back to the compact size or to no saved point.
 */
#include "strip/MacFloatingPrefs.h"

#include "platform/UserDefaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

class MacFloatingPrefsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
};

TEST_F(MacFloatingPrefsTest, onlyTheExactLargeNameGivesTheLargeSize)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        MacFloatingPrefs::Size size;
    };
    const Case cases[] = {
        {"absent", std::nullopt, MacFloatingPrefs::Size::compact},
        {"large", u"large"_s, MacFloatingPrefs::Size::large},
        {"capitalised", u"Large"_s, MacFloatingPrefs::Size::compact},
        {"unknown", u"medium"_s, MacFloatingPrefs::Size::compact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so an absent value means removing the key, not just leaving
        // it unwritten.
        if (c.stored)
            defaults.setString(MacFloatingPrefs::SizeKey, *c.stored);
        else
            defaults.remove(MacFloatingPrefs::SizeKey);
        EXPECT_EQ(MacFloatingPrefs(defaults).size(), c.size);
    }
}

TEST(MacFloatingPrefsFile, aHandWrittenSizeCountsOnlyAsAJsonString)
{
    // The file holds each value JSON-encoded: a bare word is no string and reads as the default.
    struct Case {
        const char* name;
        QByteArray line;
        MacFloatingPrefs::Size size;
    };
    // Raw literals carry the backslashes into the file. Once the ini escapes are undone, the first
    // two lines both give the word large inside quotes, which is a JSON string.
    const Case cases[] = {
        {"quotedJson", R"(cv.mac.floating.size="\"large\"")", MacFloatingPrefs::Size::large},
        {"escapedJson", R"(cv.mac.floating.size=\"large\")", MacFloatingPrefs::Size::large},
        {"bareWord", "cv.mac.floating.size=large", MacFloatingPrefs::Size::compact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"CorvaneMac.ini"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + c.line + "\n");
        // Closing writes out the buffered text, which must be in the file before UserDefaults
        // opens it.
        file.close();
        UserDefaults defaults(path);
        EXPECT_EQ(MacFloatingPrefs(defaults).size(), c.size);
    }
}

TEST_F(MacFloatingPrefsTest, everyAssignmentIsStoredAndEveryChangeAnnounced)
{
    MacFloatingPrefs prefs(defaults);
    EXPECT_FALSE(prefs.shown());
    EXPECT_FALSE(prefs.pinned());
    QSignalSpy shown(&prefs, &MacFloatingPrefs::shownChanged);
    QSignalSpy pinned(&prefs, &MacFloatingPrefs::pinnedChanged);

    prefs.setShown(false);
    // The false is stored although it was already the value, and no signal follows. Were the key
    // still absent, this would read true.
    EXPECT_EQ(defaults.boolValue(MacFloatingPrefs::ShownKey).valueOr(true), false);
    EXPECT_EQ(shown.count(), 0);
    prefs.setShown(true);
    prefs.setPinned(true);
    prefs.setSize(MacFloatingPrefs::Size::large);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(pinned.count(), 1);

    // A second object over the same store shows that the values did not live only in the first.
    const MacFloatingPrefs reread(defaults);
    EXPECT_TRUE(reread.shown());
    EXPECT_TRUE(reread.pinned());
    EXPECT_EQ(reread.size(), MacFloatingPrefs::Size::large);
    EXPECT_EQ(defaults.stringValue(MacFloatingPrefs::SizeKey).valueOr({}), u"large"_s);
}

TEST_F(MacFloatingPrefsTest, aSavedPointCountsOnlyAsTwoFiniteNumbers)
{
    MacFloatingPrefs prefs(defaults);
    EXPECT_EQ(prefs.topLeft(), std::nullopt);
    // Written past the object, which sees it all the same, because topLeft() goes by what the
    // store holds when called.
    defaults.setNumberList(MacFloatingPrefs::TopLeftKey, {1, 2, 3});
    EXPECT_EQ(prefs.topLeft(), std::nullopt);
    defaults.setNumberList(MacFloatingPrefs::TopLeftKey, {1, std::numeric_limits<double>::infinity()});
    EXPECT_EQ(prefs.topLeft(), std::nullopt);
    // The half point must survive the round trip, so nothing may round the numbers.
    prefs.saveTopLeft({24.5, 851});
    EXPECT_EQ(prefs.topLeft(), QPointF(24.5, 851));
}

}  // namespace
