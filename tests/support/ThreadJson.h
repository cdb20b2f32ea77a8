/*
 * Builds the JSON objects a test hub sends for thread lists and for one open thread. The small
 * builders nest into the larger ones: machines or rows go into a listing or page, messages into a
 * thread reply. Nothing is stored; callers that need other values overwrite keys in the returned
 * object.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>

// Hub replies of the thread history: machines and pages of threads.
namespace historyjson {

inline QJsonObject machine(const QString& origin, const QString& name = {})
{
    // An empty name falls back to the origin, so the field is filled whenever the origin is.
    return QJsonObject{{QStringLiteral("origin"), origin},
                       {QStringLiteral("name"), name.isEmpty() ? origin : name},
                       {QStringLiteral("online"), true},
                       {QStringLiteral("z5"), true}};
}

inline QJsonObject machines(const QJsonArray& list)
{
    return QJsonObject{{QStringLiteral("machines"), list}};
}

// Only the id, time and title vary; the other fields are fixed defaults for an idle, active
// thread.
inline QJsonObject row(const QString& thread, double at, const QString& title = QStringLiteral("Title"))
{
    return QJsonObject{{QStringLiteral("thread"), thread},       {QStringLiteral("title"), title},
                       {QStringLiteral("project"), QStringLiteral("p")}, {QStringLiteral("agent"), QStringLiteral("codex")},
                       {QStringLiteral("model"), QStringLiteral("m")},   {QStringLiteral("at"), at},
                       {QStringLiteral("phase"), QStringLiteral("idle")}, {QStringLiteral("archived"), false},
                       {QStringLiteral("settled"), false},               {QStringLiteral("pinned"), false}};
}

inline QJsonObject page(const QString& origin, const QJsonArray& rows, const QString& cursor = {},
                        const QString& archived = QStringLiteral("active"))
{
    QJsonObject page{{QStringLiteral("origin"), origin},
                     {QStringLiteral("archived"), archived},
                     {QStringLiteral("threads"), rows},
                     {QStringLiteral("hasMore"), !cursor.isEmpty()}};
    // The cursor alone decides about paging: without one, hasMore is false and the nextCursor key
    // is left out rather than sent empty.
    if (!cursor.isEmpty())
        page.insert(QStringLiteral("nextCursor"), cursor);
    return page;
}

}  // namespace historyjson

// Hub replies of an open thread.
namespace detailjson {

inline QJsonObject message(const QString& role, const QString& text, const QString& id)
{
    // Every message carries the same fixed time, 1699999995, so order comes from the array and not
    // from the times.
    return {{QStringLiteral("role"), role},
            {QStringLiteral("text"), text},
            {QStringLiteral("id"), id},
            {QStringLiteral("at"), 1'700'000'000.0 - 5}};
}

// `count` messages m0, m1 … alternating user and agent, each with a few lines of text.
inline QJsonArray messages(int count, int first = 0)
{
    QJsonArray list;
    // The number sets both id and role, so a later batch continues the pattern: messages(2, 3)
    // gives m3 from the assistant and m4 from the user.
    for (int index = first; index < first + count; ++index) {
        list.append(message(index % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                            QStringLiteral("Message %1: the build and what to do next,\nline two\nline three").arg(index),
                            QStringLiteral("m%1").arg(index)));
    }
    return list;
}

inline QJsonObject reply(const QJsonArray& messages, const QString& status = QStringLiteral("idle"))
{
    return {{QStringLiteral("messages"), messages}, {QStringLiteral("status"), status}};
}

}  // namespace detailjson
