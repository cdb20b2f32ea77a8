#pragma once

#include <QString>

#include <utility>

// The event stream's connection state as its owner is told of it. Two values are equal when they
// are the same case and, for a retry, wait the same time for the same reason.
class ConnStatus {
public:
    enum class Kind {
        retrying,      // a connection ended or failed; the next attempt follows after seconds()
        idle,          // the hub has no event stream; the stream has ended
        connecting,    // a connection attempt begins
        live,          // the hub accepted the stream and events may flow
        unauthorized,  // the hub refused the token; the stream has ended
    };

    static ConnStatus retrying(int seconds, QString reason) { return {Kind::retrying, seconds, std::move(reason)}; }
    static ConnStatus idle() { return {Kind::idle, 0, {}}; }
    static ConnStatus connecting() { return {Kind::connecting, 0, {}}; }
    static ConnStatus live() { return {Kind::live, 0, {}}; }
    static ConnStatus unauthorized() { return {Kind::unauthorized, 0, {}}; }

    Kind kind() const { return m_kind; }
    // Only a retry carries a wait and a reason; the other cases give 0 and an empty text.
    int seconds() const { return m_seconds; }
    const QString& reason() const { return m_reason; }

    friend bool operator==(const ConnStatus&, const ConnStatus&) = default;

private:
    ConnStatus(Kind kind, int seconds, QString reason)
        : m_kind(kind), m_seconds(seconds), m_reason(std::move(reason))
    {
    }

    Kind m_kind;
    int m_seconds;
    QString m_reason;
};
