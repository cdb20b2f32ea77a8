#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The two keys the stream reads from an event's data before its handler sees it: "type" as text and
// "sequence" as a whole number. Data that is not a JSON object, and a key that is missing, null or of
// another JSON type, reads as no value; a sequence counts only when it is whole and within 64 bits
// (5.0 reads as 5, 5.5 as no value).
struct EventDataKeys {
    std::optional<QString> type;
    std::optional<qint64> sequence;

    // lightScan(), else parse() for the rare data the light pass cannot settle: the answer is always
    // parse()'s. The data must be valid UTF-8.
    static EventDataKeys scan(const QByteArray& data);

    // Both keys in one light pass over the bytes that builds no document and checks that the whole
    // data is strict JSON. None when it cannot settle them alone: escapes in the keys or in "type",
    // a sequence with a fraction, an exponent or over 18 digits, deep nesting, and anything strict
    // JSON refuses (which the full parse may take or refuse).
    static std::optional<EventDataKeys> lightScan(const QByteArray& data);

    // Both keys from a full parse of the data.
    static EventDataKeys parse(const QByteArray& data);

    friend bool operator==(const EventDataKeys&, const EventDataKeys&) = default;
};
