#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One event framed from the stream, ready for its handler and the cursor.
struct StreamEvent {
    // The "event" field, else the "type" text in the data, else "message"; ":comment" for a
    // delivered comment line.
    QString type;
    // The "data" fields joined with LF, as UTF-8 (invalid bytes repaired); for a comment the whole
    // line with its leading colon.
    QByteArray data;
    // What the cursor advances to; comments carry none and never move the cursor.
    std::optional<qint64> sequence;
    bool isComment = false;

    friend bool operator==(const StreamEvent&, const StreamEvent&) = default;
};

// The limit a stream broke; the connection fails as a bad response.
enum class EventStreamOverflow {
    lineTooLong,   // a line reached the line limit's bytes and another byte came
    dataTooLarge,  // the event's data lines (UTF-8 length + 1 each) came to more than the data limit
};

// The longest line and the largest event data a parser takes. The defaults are the stream's;
// smaller ones let the fuzzer reach the limits with small inputs.
struct EventStreamLimits {
    qsizetype line = 1'048'576;
    qsizetype data = 1'048'576;
};

// Frames the bytes of an event-stream response into events. Bytes may arrive in any chunking:
// the events, and the point at which a limit breaks, are the same whatever the chunk boundaries.
// Lines end with LF (a CR just before it is dropped; a CR alone ends nothing). One parser reads
// one response; a half-built event or partial line at its end is simply never returned.
//
//     parser.append(chunk);
//     while (const auto event = parser.next())
//         handle(*event);
//     if (parser.overflow())
//         fail();
class EventStreamParser {
public:
    static constexpr qsizetype lineLimit = EventStreamLimits{}.line;
    static constexpr qsizetype dataLimit = EventStreamLimits{}.data;

    // With deliverComments, comment lines come out as events of type ":comment".
    explicit EventStreamParser(bool deliverComments = false, EventStreamLimits limits = {});

    // Adds the next chunk of the body. The chunk is shared, not copied; it is released once read.
    // Ignored after an overflow: nothing more is read.
    void append(const QByteArray& chunk);

    // The next event or comment among the bytes appended so far; none when more bytes are needed
    // or a limit broke. Events before the broken limit are all returned first.
    std::optional<StreamEvent> next();

    std::optional<EventStreamOverflow> overflow() const { return m_overflow; }

    // Lines ended so far: a line read long after the connection opened resets the stream's
    // back-off even when it completes no event.
    qint64 completedLines() const { return m_completedLines; }

private:
    std::optional<StreamEvent> handleLine(QByteArrayView line);
    void handleField(QByteArrayView name, QByteArrayView value);
    void appendData(QByteArrayView value);
    // The first data line's bytes as the event's own: a repaired copy, or the buffer of a line that
    // spanned chunks, is taken over instead of copied again.
    QByteArray adopted(QByteArrayView value, QByteArray& storage);
    StreamEvent dispatch();
    void clearEvent();

    bool m_deliverComments;
    EventStreamLimits m_limits;
    QByteArray m_chunk;
    qsizetype m_position = 0;
    QByteArray m_lineBuffer;  // only for a line that spans chunks

    QString m_eventName;
    std::optional<QByteArray> m_eventID;
    QByteArray m_data;
    qsizetype m_dataSize = 0;  // 0 while the event has no data line

    std::optional<EventStreamOverflow> m_overflow;
    qint64 m_completedLines = 0;
};
