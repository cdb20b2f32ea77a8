#pragma once

#include <QByteArray>
#include <QMutex>

#include <optional>

class QString;

// The event stream's resume position: the highest event sequence the stream has passed on, which
// a reconnection asks the hub to replay from. Shared by the stream and its reading task, so every
// access takes the lock, and the lock is never held across a wait.
class EventCursor {
public:
    EventCursor() = default;
    EventCursor(const EventCursor&) = delete;
    EventCursor& operator=(const EventCursor&) = delete;

    std::optional<qint64> value() const;

    // Called for each event before its handler sees it. The position only moves forward, except
    // that "snapshot_required" sets it to the event's sequence (or clears it), so the hub's
    // replay restarts where its snapshot begins.
    void update(const QString& type, std::optional<qint64> sequence);

    // An event's sequence: the "sequence" number found in its data, else its "id" field read as
    // a decimal integer.
    static std::optional<qint64> sequence(std::optional<qint64> dataSequence,
                                          const std::optional<QByteArray>& eventID);

private:
    mutable QMutex m_lock;
    std::optional<qint64> m_value;
};
