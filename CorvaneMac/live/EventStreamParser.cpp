#include "live/EventStreamParser.h"

#include "live/EventCursor.h"
#include "live/detail/EventDataKeys.h"

#include <QStringDecoder>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype LongLine = 65'536;

// Invalid sequences become U+FFFD. A leading byte order mark stays a character: it is part of
// whatever line it starts.
QString lossyUtf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Whether no byte has its high bit set. Four words at a time are OR-ed into separate accumulators,
// without an early exit, so the loop runs near memory speed; most event data is ASCII and needs no
// closer UTF-8 check.
bool isAscii(QByteArrayView bytes)
{
    constexpr qsizetype lanes = 4;
    constexpr qsizetype block = lanes * sizeof(quint64);
    quint64 highBits[lanes] = {};
    qsizetype at = 0;
    for (; at + block <= bytes.size(); at += block) {
        quint64 words[lanes];
        std::memcpy(words, bytes.data() + at, sizeof words);
        for (qsizetype lane = 0; lane < lanes; ++lane)
            highBits[lane] |= words[lane];
    }
    for (; at < bytes.size(); ++at)
        highBits[0] |= static_cast<unsigned char>(bytes[at]);
    return ((highBits[0] | highBits[1] | highBits[2] | highBits[3]) & 0x8080808080808080) == 0;
}

// The bytes themselves when they are valid UTF-8, else their repaired form kept in storage.
QByteArrayView repairedUtf8(QByteArrayView bytes, QByteArray& storage)
{
    if (isAscii(bytes) || bytes.isValidUtf8())
        return bytes;
    storage = lossyUtf8Text(bytes).toUtf8();
    return storage;
}

QString eventType(const QString& eventName, std::optional<QString> dataType)
{
    if (!eventName.isEmpty())
        return eventName;
    if (dataType && !dataType->isEmpty())
        return *std::move(dataType);
    return u"message"_s;
}

}  // namespace

EventStreamParser::EventStreamParser(bool deliverComments, EventStreamLimits limits)
    : m_deliverComments(deliverComments)
    , m_limits(limits)
{
}

void EventStreamParser::append(const QByteArray& chunk)
{
    if (m_overflow)
        return;
    if (m_position < m_chunk.size())
        m_chunk = m_chunk.sliced(m_position) + chunk;
    else
        m_chunk = chunk;
    m_position = 0;
}

std::optional<StreamEvent> EventStreamParser::next()
{
    while (!m_overflow && m_position < m_chunk.size()) {
        const char* begin = m_chunk.constData() + m_position;
        const qsizetype available = m_chunk.size() - m_position;
        const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', available));
        // Any byte, the LF included, that arrives while the buffer holds a full line breaks it.
        const qsizetype room = m_limits.line - m_lineBuffer.size();
        if (!lineFeed) {
            if (available > room) {
                m_overflow = EventStreamOverflow::lineTooLong;
                break;
            }
            // A line this long is most likely a large event's data: its buffer takes room for the
            // longest line at once rather than being copied at every doubling.
            if (m_lineBuffer.size() + available > LongLine && m_lineBuffer.capacity() < m_limits.line)
                m_lineBuffer.reserve(m_limits.line);
            m_lineBuffer.append(begin, available);
            m_position = m_chunk.size();
            break;
        }
        const qsizetype length = lineFeed - begin;
        if (length >= room) {
            m_overflow = EventStreamOverflow::lineTooLong;
            break;
        }
        m_position += length + 1;
        ++m_completedLines;
        std::optional<StreamEvent> event;
        if (m_lineBuffer.isEmpty()) {
            event = handleLine(QByteArrayView(begin, length));
        } else {
            m_lineBuffer.append(begin, length);
            event = handleLine(m_lineBuffer);
            m_lineBuffer.truncate(0);  // keeps the capacity for the next long line, unless its data took it
        }
        if (event)
            return event;
    }
    if (m_overflow || m_position == m_chunk.size()) {
        m_chunk.clear();
        m_position = 0;
    }
    return std::nullopt;
}

std::optional<StreamEvent> EventStreamParser::handleLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        if (m_dataSize == 0) {
            clearEvent();
            return std::nullopt;
        }
        return dispatch();
    }
    if (line.startsWith(':')) {
        if (!m_deliverComments)
            return std::nullopt;
        QByteArray storage;
        return StreamEvent{u":comment"_s, repairedUtf8(line, storage).toByteArray(), std::nullopt, true};
    }
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) {
        handleField(line, {});
        return std::nullopt;
    }
    QByteArrayView value = line.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    handleField(line.first(colon), value);
    return std::nullopt;
}

void EventStreamParser::handleField(QByteArrayView name, QByteArrayView value)
{
    // Names compare as raw bytes: a name with invalid UTF-8 could never match once repaired either.
    if (name == "event")
        m_eventName = lossyUtf8Text(value);
    else if (name == "id")
        m_eventID = value.toByteArray();
    else if (name == "data")
        appendData(value);
}

void EventStreamParser::appendData(QByteArrayView value)
{
    QByteArray storage;
    value = repairedUtf8(value, storage);
    const qsizetype size = m_dataSize + value.size() + 1;
    if (size > m_limits.data) {
        m_overflow = EventStreamOverflow::dataTooLarge;
        return;
    }
    if (m_dataSize == 0) {
        m_data = adopted(value, storage);
    } else {
        m_data.append('\n');
        m_data.append(value);
    }
    m_dataSize = size;
}

QByteArray EventStreamParser::adopted(QByteArrayView value, QByteArray& storage)
{
    if (!storage.isNull())
        return std::move(storage);
    const char* buffer = m_lineBuffer.constData();
    if (m_lineBuffer.isEmpty() || value.data() < buffer || value.data() + value.size() > buffer + m_lineBuffer.size())
        return value.toByteArray();
    // Cutting the front off only moves the start of the data.
    QByteArray bytes = std::move(m_lineBuffer);
    bytes.truncate(value.data() + value.size() - buffer);
    bytes.remove(0, value.data() - buffer);
    return bytes;
}

StreamEvent EventStreamParser::dispatch()
{
    EventDataKeys keys = EventDataKeys::scan(m_data);
    StreamEvent event{eventType(m_eventName, std::move(keys.type)), std::move(m_data),
                      EventCursor::sequence(keys.sequence, m_eventID)};
    clearEvent();
    return event;
}

void EventStreamParser::clearEvent()
{
    m_eventName.clear();
    m_eventID.reset();
    m_data = QByteArray();
    m_dataSize = 0;
}
