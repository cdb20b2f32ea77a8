#include "live/EventCursor.h"

#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <charconv>

using namespace Qt::StringLiterals;

namespace {

QByteArrayView trimmedSpacesAndTabs(QByteArrayView text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// A whole decimal number with an optional sign and nothing else; anything out of range is none.
std::optional<qint64> decimalInteger(QByteArrayView text)
{
    const bool hasSign = text.startsWith('+') || text.startsWith('-');
    const QByteArrayView digits = hasSign ? text.sliced(1) : text;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (text.startsWith('+'))
        text = digits;  // from_chars takes a minus sign only
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
    if (error != std::errc() || end != text.end())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<qint64> EventCursor::value() const
{
    const QMutexLocker locker(&m_lock);
    return m_value;
}

void EventCursor::update(const QString& type, std::optional<qint64> sequence)
{
    const std::optional<qint64> position = sequence.value_or(-1) >= 0 ? sequence : std::nullopt;
    const QMutexLocker locker(&m_lock);
    if (type == "snapshot_required"_L1)
        m_value = position;
    else if (position && m_value.value_or(-1) < *position)
        m_value = position;
}

std::optional<qint64> EventCursor::sequence(std::optional<qint64> dataSequence,
                                            const std::optional<QByteArray>& eventID)
{
    if (dataSequence)
        return dataSequence;
    if (!eventID)
        return std::nullopt;
    return decimalInteger(trimmedSpacesAndTabs(*eventID));
}
