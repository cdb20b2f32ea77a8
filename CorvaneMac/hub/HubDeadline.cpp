#include "hub/HubDeadline.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"

#include <algorithm>
#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads the fixed-width digits of text[from, from + count); -1 when one of them is not a digit.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

bool hasSeparators(QStringView text)
{
    return text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':' && text[16] == u':';
}

// The zone suffix as seconds east of UTC, or none when it is not "Z" or "+HH:MM"/"-HH:MM".
std::optional<int> zoneOffset(QStringView zone)
{
    if (zone == u"Z")
        return 0;
    if (zone.size() != 6 || (zone[0] != u'+' && zone[0] != u'-') || zone[3] != u':')
        return std::nullopt;
    const int hours = digits(zone, 1, 2);
    const int minutes = digits(zone, 4, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    const int offset = hours * 3600 + minutes * 60;
    return zone[0] == u'+' ? offset : -offset;
}

} // namespace

std::optional<QDateTime> parseHubDate(QStringView text)
{
    constexpr qsizetype secondsEnd = 19;  // "YYYY-MM-DDTHH:MM:SS"
    if (text.size() < secondsEnd + 1 || !hasSeparators(text))
        return std::nullopt;
    const int fields[] = {digits(text, 0, 4),  digits(text, 5, 2),  digits(text, 8, 2),
                          digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)};
    if (std::ranges::any_of(fields, [](int field) { return field < 0; }))
        return std::nullopt;
    // Finer fractions than milliseconds are cut: the instant keeps milliseconds only.
    int milliseconds = 0;
    qsizetype end = secondsEnd;
    if (text[secondsEnd] == u'.') {
        for (end = secondsEnd + 1; end < text.size() && isDigit(text[end]); ++end) {
            if (end - secondsEnd <= 3)
                milliseconds = milliseconds * 10 + (text[end].unicode() - u'0');
        }
        if (end == secondsEnd + 1)
            return std::nullopt;
        for (qsizetype scale = end - secondsEnd - 1; scale < 3; ++scale)
            milliseconds *= 10;
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5], milliseconds);
    const std::optional<int> offset = zoneOffset(text.mid(end));
    if (!date.isValid() || !time.isValid() || !offset)
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-*offset);
}

QString hubDateText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> dateFromHubSeconds(double seconds)
{
    // Beyond about 292 million years an instant no longer fits in milliseconds.
    constexpr double limit = 9.2e15;
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

HubDeadline HubDeadline::decode(const QJsonValue& json)
{
    if (json.isDouble()) {
        if (const auto date = dateFromHubSeconds(json.toDouble()))
            return {*date};
        throw HubError::badResponse();
    }
    const auto text = JsonReader::decodeValue<QString>(json, "HubDeadline");
    if (const auto date = parseHubDate(text))
        return {*date};
    throw HubError::badResponse();
}
