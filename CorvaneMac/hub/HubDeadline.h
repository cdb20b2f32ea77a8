#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

// The hub's time texts: ISO 8601 internet date-time, "YYYY-MM-DDTHH:MM:SS", optional fractional
// seconds, then "Z" or "+HH:MM"/"-HH:MM". Nothing looser: no date alone, no time without a zone,
// no space for "T". Gives the instant in UTC, or none. Safe from any thread.
std::optional<QDateTime> parseHubDate(QStringView text);

// The fractional-seconds form of parseHubDate, in UTC with three digits ("2026-01-02T03:04:05.678Z").
QString hubDateText(const QDateTime& date);

// Seconds since 1970 as an instant (millisecond precision); none when no instant that far out exists.
std::optional<QDateTime> dateFromHubSeconds(double seconds);

// A deadline the hub sends either as seconds since 1970 or as a parseHubDate text. A text no form
// reads fails with HubError::badResponse; any other JSON value fails as a DecodeError.
struct HubDeadline {
    QDateTime date;

    static HubDeadline decode(const QJsonValue& json);
    bool operator==(const HubDeadline&) const = default;
};
