#include "hub/HubDeadline.h"

#include "RecordTestSupport.h"
#include "hub/HubError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

} // namespace

TEST(HubDeadline, parseHubDateReadsOnlyTheInternetForm)
{
    struct Case {
        const char* name;
        QString text;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"zulu", u"2026-03-01T10:00:00Z"_s, utc(2026, 3, 1, 10, 0, 0)},
        {"fractionWithOffset", u"2026-03-01T10:00:00.250+01:00"_s, utc(2026, 3, 1, 9, 0, 0, 250)},
        {"negativeOffset", u"2026-03-01T10:00:00-02:30"_s, utc(2026, 3, 1, 12, 30, 0)},
        {"oneFractionDigit", u"2026-03-01T10:00:00.5Z"_s, utc(2026, 3, 1, 10, 0, 0, 500)},
        {"microseconds", u"2026-03-01T10:00:00.123456Z"_s, utc(2026, 3, 1, 10, 0, 0, 123)},
        {"dateAlone", u"2026-03-01"_s, std::nullopt},
        {"noZone", u"2026-03-01T10:00:00"_s, std::nullopt},
        {"spaceForT", u"2026-03-01 10:00:00Z"_s, std::nullopt},
        {"emptyFraction", u"2026-03-01T10:00:00.Z"_s, std::nullopt},
        {"zoneWithoutColon", u"2026-03-01T10:00:00+0100"_s, std::nullopt},
        {"noSeconds", u"2026-03-01T10:00Z"_s, std::nullopt},
        {"badDay", u"2026-02-30T10:00:00Z"_s, std::nullopt},
        {"badHour", u"2026-03-01T24:00:00Z"_s, std::nullopt},
        {"signedYear", u"-026-03-01T10:00:00Z"_s, std::nullopt},
        {"trailingText", u"2026-03-01T10:00:00Zx"_s, std::nullopt},
        {"nonAsciiDigit", u"2026-03-01T10:00:0\u0661Z"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseHubDate(c.text), c.expected);
    }
}

TEST(HubDeadline, hubDateTextIsTheFractionalFormInUtc)
{
    const QDateTime date = utc(2026, 1, 2, 3, 4, 5, 678);
    EXPECT_EQ(hubDateText(date), u"2026-01-02T03:04:05.678Z"_s);
    EXPECT_EQ(hubDateText(date.toOffsetFromUtc(3600)), u"2026-01-02T03:04:05.678Z"_s);
    EXPECT_EQ(parseHubDate(hubDateText(date)), date);
}

TEST(HubDeadline, secondsAndTextOfTheSameInstantAgree)
{
    const HubDeadline fromSeconds = HubDeadline::decode(QJsonValue(1772359200.25));
    const HubDeadline fromText = HubDeadline::decode(QJsonValue(u"2026-03-01T10:00:00.250Z"_s));
    EXPECT_EQ(fromSeconds, fromText);
    EXPECT_EQ(fromSeconds.date, utc(2026, 3, 1, 10, 0, 0, 250));
}

TEST(HubDeadline, unreadableValuesFailByKind)
{
    try {
        HubDeadline::decode(QJsonValue(u"tomorrow"_s));
        FAIL() << "a text no form reads must fail";
    } catch (const HubError& error) {
        EXPECT_EQ(error.kind(), HubError::Kind::badResponse);
    }
    EXPECT_THROW(HubDeadline::decode(QJsonValue(true)), DecodeError);
    EXPECT_THROW(HubDeadline::decode(QJsonValue(QJsonValue::Null)), DecodeError);
    EXPECT_THROW(HubDeadline::decode(QJsonValue(1e300)), HubError);
}
