#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

enum class Kind { Bool, Int, Double, String, StringList, NumberList, Dictionary, DateTime };

template <typename T>
const char* stateName(const StoredValue<T>& value)
{
    return value.isAbsent() ? "absent" : value.isUnreadable() ? "unreadable" : "valid";
}

const char* stateOf(const UserDefaults& defaults, Kind kind, const QString& key)
{
    switch (kind) {
    case Kind::Bool: return stateName(defaults.boolValue(key));
    case Kind::Int: return stateName(defaults.intValue(key));
    case Kind::Double: return stateName(defaults.doubleValue(key));
    case Kind::String: return stateName(defaults.stringValue(key));
    case Kind::StringList: return stateName(defaults.stringListValue(key));
    case Kind::NumberList: return stateName(defaults.numberListValue(key));
    case Kind::Dictionary: return stateName(defaults.dictionaryValue(key));
    case Kind::DateTime: return stateName(defaults.dateTimeValue(key));
    }
    return "unknown";
}

constexpr Kind allKinds[] = {Kind::Bool,       Kind::Int,        Kind::Double,     Kind::String,
                             Kind::StringList, Kind::NumberList, Kind::Dictionary, Kind::DateTime};

class UserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(u"CorvaneMac.ini"_s); }

    // An INI file written by hand, as another program or an older version might leave it.
    void writeIni(const QByteArray& lines) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
    }

    QByteArray fileText() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(UserDefaultsTest, absentKeyReadsAsAbsentForEveryType)
{
    const UserDefaults defaults(path());
    EXPECT_FALSE(defaults.contains(u"mac.uiScale"_s));
    for (const Kind kind : allKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_STREQ(stateOf(defaults, kind, u"mac.uiScale"_s), "absent");
    }
}

TEST_F(UserDefaultsTest, everyTypeRoundTripsThroughTheFile)
{
    const QVariantMap voiceName{{u"scope"_s, u"9f86d081884c7d65"_s}, {u"name"_s, u"Mirel \u2019n, \"x\"=@;"_s}};
    const QDateTime lastCheck = QDateTime::fromMSecsSinceEpoch(1714564800123, Qt::UTC);
    {
        UserDefaults defaults(path());
        defaults.setBool(u"cv.mac.window.pinned"_s, true);
        defaults.setBool(u"mac.lowResource"_s, false);
        defaults.setInt(u"mac.uiScale"_s, 135);
        defaults.setInt(u"mac.negative"_s, std::numeric_limits<int>::min());
        defaults.setDouble(u"cv.mac.voice.cooldownSeconds"_s, 2.25);
        defaults.setString(u"mac.themeColour"_s, u"#A1B2C3"_s);
        defaults.setString(u"mac.speaker"_s, u"@device, with \"quotes\"\nand a line"_s);
        defaults.setString(u"mac.empty"_s, QString());
        defaults.setStringList(u"mac.list"_s, {u"one"_s, u"two, three"_s});
        defaults.setStringList(u"mac.single"_s, {u"only"_s});
        defaults.setStringList(u"mac.none"_s, {});
        defaults.setNumberList(u"cv.mac.window.topLeft"_s, {120.5, -800});
        defaults.setDictionary(u"mac.voiceName.v2"_s, voiceName);
        defaults.setDateTime(u"corvane.updates.lastCheck"_s, lastCheck);
        ASSERT_TRUE(defaults.sync());
    }
    const UserDefaults reread(path());
    EXPECT_TRUE(reread.boolValue(u"cv.mac.window.pinned"_s).value());
    EXPECT_FALSE(reread.boolValue(u"mac.lowResource"_s).value());
    EXPECT_EQ(reread.intValue(u"mac.uiScale"_s).value(), 135);
    EXPECT_EQ(reread.intValue(u"mac.negative"_s).value(), std::numeric_limits<int>::min());
    EXPECT_EQ(reread.doubleValue(u"cv.mac.voice.cooldownSeconds"_s).value(), 2.25);
    EXPECT_EQ(reread.stringValue(u"mac.themeColour"_s).value(), u"#A1B2C3"_s);
    EXPECT_EQ(reread.stringValue(u"mac.speaker"_s).value(), u"@device, with \"quotes\"\nand a line"_s);
    EXPECT_TRUE(reread.stringValue(u"mac.empty"_s).isValid());
    EXPECT_EQ(reread.stringValue(u"mac.empty"_s).value(), QString());
    EXPECT_EQ(reread.stringListValue(u"mac.list"_s).value(), QStringList({u"one"_s, u"two, three"_s}));
    EXPECT_EQ(reread.stringListValue(u"mac.single"_s).value(), QStringList{u"only"_s});
    EXPECT_TRUE(reread.stringListValue(u"mac.none"_s).isValid());
    EXPECT_TRUE(reread.stringListValue(u"mac.none"_s).value().isEmpty());
    EXPECT_EQ(reread.numberListValue(u"cv.mac.window.topLeft"_s).value(), QList<double>({120.5, -800}));
    EXPECT_EQ(reread.dictionaryValue(u"mac.voiceName.v2"_s).value(), voiceName);
    EXPECT_EQ(reread.dateTimeValue(u"corvane.updates.lastCheck"_s).value(), lastCheck);
}

TEST_F(UserDefaultsTest, typesStayApartWhenReadBack)
{
    UserDefaults defaults(path());
    defaults.setBool(u"flag"_s, true);
    defaults.setInt(u"number"_s, 1);
    defaults.setString(u"text"_s, u"true"_s);
    defaults.setStringList(u"list"_s, {u"1"_s});
    defaults.sync();
    const UserDefaults reread(path());
    EXPECT_STREQ(stateOf(reread, Kind::Int, u"flag"_s), "unreadable");
    EXPECT_STREQ(stateOf(reread, Kind::String, u"flag"_s), "unreadable");
    EXPECT_STREQ(stateOf(reread, Kind::Bool, u"number"_s), "unreadable");
    EXPECT_STREQ(stateOf(reread, Kind::Double, u"number"_s), "valid");
    EXPECT_STREQ(stateOf(reread, Kind::Bool, u"text"_s), "unreadable");
    EXPECT_STREQ(stateOf(reread, Kind::StringList, u"text"_s), "unreadable");
    EXPECT_STREQ(stateOf(reread, Kind::String, u"list"_s), "unreadable");
    EXPECT_STREQ(stateOf(reread, Kind::NumberList, u"list"_s), "unreadable");
}

struct StoredTextCase {
    const char* name;
    QByteArray iniLine;  // value of "key" as it stands in the file
    Kind kind;
    const char* expected;
};

TEST_F(UserDefaultsTest, storedTextsReadAsValidOrUnreadable)
{
    const StoredTextCase cases[] = {
        {"plainWholeNumber", "120", Kind::Int, "valid"},
        {"wholeNumberWithFraction", "100.0", Kind::Int, "valid"},
        {"fractionInInteger", "2.5", Kind::Int, "unreadable"},
        {"integerAboveIntRange", "2147483648", Kind::Int, "unreadable"},
        {"integerAtIntMaximum", "2147483647", Kind::Int, "valid"},
        {"textInInteger", "\"\\\"120\\\"\"", Kind::Int, "unreadable"},
        {"flagInInteger", "true", Kind::Int, "unreadable"},
        {"notANumber", "nan", Kind::Double, "unreadable"},
        {"infinity", "inf", Kind::Double, "unreadable"},
        {"overflowingNumber", "1e999", Kind::Double, "unreadable"},
        {"nullNumber", "null", Kind::Double, "unreadable"},
        {"plainFlag", "false", Kind::Bool, "valid"},
        {"numberInFlag", "1", Kind::Bool, "unreadable"},
        {"yesInFlag", "YES", Kind::Bool, "unreadable"},
        {"unquotedText", "#A1B2C3", Kind::String, "unreadable"},
        {"quotedText", "\"\\\"#A1B2C3\\\"\"", Kind::String, "valid"},
        {"emptyEntry", "", Kind::String, "unreadable"},
        {"twoValues", "\"1,2\"", Kind::Int, "unreadable"},
        {"iniListOfTexts", "a, b", Kind::StringList, "unreadable"},
        {"numberInTextList", "\"[\\\"a\\\",1]\"", Kind::StringList, "unreadable"},
        {"textInNumberList", "\"[1,\\\"2\\\"]\"", Kind::NumberList, "unreadable"},
        {"nullInNumberList", "\"[null,700]\"", Kind::NumberList, "unreadable"},
        {"arrayAsDictionary", "[1]", Kind::Dictionary, "unreadable"},
        {"notADate", "\"\\\"yesterday\\\"\"", Kind::DateTime, "unreadable"},
        {"numberAsDate", "1714564800", Kind::DateTime, "unreadable"},
        {"qtInvalidVariant", "@Invalid()", Kind::Bool, "unreadable"},
    };
    QByteArray lines;
    for (const StoredTextCase& c : cases)
        lines += QByteArray(c.name) + '=' + c.iniLine + '\n';
    writeIni(lines);
    const UserDefaults defaults(path());
    for (const StoredTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromLatin1(c.name);
        EXPECT_TRUE(defaults.contains(key));
        EXPECT_STREQ(stateOf(defaults, c.kind, key), c.expected);
    }
}

TEST_F(UserDefaultsTest, nonFiniteNumbersAreStoredAsUnreadable)
{
    UserDefaults defaults(path());
    defaults.setDouble(u"nan"_s, std::nan(""));
    defaults.setDouble(u"infinity"_s, std::numeric_limits<double>::infinity());
    defaults.setNumberList(u"point"_s, {std::numeric_limits<double>::quiet_NaN(), 700});
    ASSERT_TRUE(defaults.sync());
    const UserDefaults reread(path());
    EXPECT_TRUE(reread.doubleValue(u"nan"_s).isUnreadable());
    EXPECT_TRUE(reread.doubleValue(u"infinity"_s).isUnreadable());
    EXPECT_TRUE(reread.numberListValue(u"point"_s).isUnreadable());
}

TEST_F(UserDefaultsTest, keysAreKeptExactlyAsWritten)
{
    const QString keys[] = {u"cv.mac.window.topLeft"_s, u"a/b"_s, u"a//b"_s, u"/a/b"_s,  u"a\\b"_s,
                            u"a%2Fb"_s,                 u"a"_s,   u"General"_s, u"mac.voiceName.v2"_s};
    {
        UserDefaults defaults(path());
        for (int index = 0; index < std::ssize(keys); ++index)
            defaults.setInt(keys[index], index);
        ASSERT_TRUE(defaults.sync());
    }
    const QByteArray text = fileText();
    EXPECT_TRUE(text.contains("\ncv.mac.window.topLeft=0\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nmac.voiceName.v2=8\n")) << text.constData();
    EXPECT_FALSE(text.contains("[a]")) << "a slash made a group";

    const UserDefaults reread(path());
    for (int index = 0; index < std::ssize(keys); ++index) {
        SCOPED_TRACE(keys[index].toStdString());
        EXPECT_EQ(reread.intValue(keys[index]).valueOr(-1), index);
    }
}

TEST_F(UserDefaultsTest, removeForgetsOnlyThatKey)
{
    UserDefaults defaults(path());
    defaults.setInt(u"mac.uiScale"_s, 120);
    defaults.setInt(u"mac.uiScale.other"_s, 90);
    defaults.remove(u"mac.uiScale"_s);
    defaults.remove(QString());
    ASSERT_TRUE(defaults.sync());
    const UserDefaults reread(path());
    EXPECT_TRUE(reread.intValue(u"mac.uiScale"_s).isAbsent());
    EXPECT_FALSE(reread.contains(u"mac.uiScale"_s));
    EXPECT_EQ(reread.intValue(u"mac.uiScale.other"_s).valueOr(0), 90);
}

TEST_F(UserDefaultsTest, valueOrGivesTheFallbackForAbsentAndUnreadable)
{
    writeIni("mac.backdropOpacity=\"\\\"high\\\"\"\n");
    const UserDefaults defaults(path());
    EXPECT_EQ(defaults.intValue(u"mac.backdropOpacity"_s).valueOr(70), 70);
    EXPECT_EQ(defaults.intValue(u"mac.absent"_s).valueOr(78), 78);
}

TEST_F(UserDefaultsTest, syncReportsAFileThatCannotBeWritten)
{
    QFile blocker(m_dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    UserDefaults defaults(blocker.fileName() + u"/CorvaneMac.ini");
    defaults.setBool(u"mac.showCaptions"_s, false);
    EXPECT_FALSE(defaults.sync());
}

TEST(UserDefaultsStandardFile, livesInTheConfigFolderUnderCorvane)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/Corvane/CorvaneMac.ini"_s;
    EXPECT_EQ(UserDefaults::standardFilePath(), expected);
    EXPECT_TRUE(expected.startsWith(QDir::homePath())) << "tests must never touch the real settings";
    {
        UserDefaults defaults;
        EXPECT_EQ(defaults.filePath(), expected);
        defaults.setBool(u"mac.faceHintDone"_s, true);
        ASSERT_TRUE(defaults.sync());
    }
    EXPECT_TRUE(QFile::exists(expected));
    QFile::remove(expected);
}

}  // namespace
