#pragma once

#include "hub/HubDeadline.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

// Hub replies of the attention model's reads.
namespace attentionjson {

// An inbox thread of machine "studio" with every required key, changed by `more`.
inline QJsonObject thread(const QString& id, const QString& status = QStringLiteral("needs"), QJsonObject more = {})
{
    QJsonObject thread{{QStringLiteral("origin"), QStringLiteral("studio")},
                       {QStringLiteral("thread"), id},
                       {QStringLiteral("title"), QString(QStringLiteral("Title ") + id)},
                       {QStringLiteral("project"), QStringLiteral("corvane")},
                       {QStringLiteral("agent"), QStringLiteral("claude")},
                       {QStringLiteral("machine"), QStringLiteral("Studio")},
                       {QStringLiteral("revision"), QStringLiteral("r1")},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("at"), 1'699'999'000},
                       {QStringLiteral("readable"), true},
                       {QStringLiteral("pinned"), false},
                       {QStringLiteral("settled"), false},
                       {QStringLiteral("snoozed"), false},
                       {QStringLiteral("children"), QJsonArray()}};
    for (auto key = more.constBegin(); key != more.constEnd(); ++key)
        thread.insert(key.key(), key.value());
    return thread;
}

// {"projects": [{"project": "corvane", "threads": threads}]}
inline QJsonObject inbox(const QJsonArray& threads)
{
    const QJsonObject project{{QStringLiteral("project"), QStringLiteral("corvane")}, {QStringLiteral("threads"), threads}};
    return {{QStringLiteral("projects"), QJsonArray{project}}};
}

// A pending tool approval of machine "studio" that expires at `expiresAt`.
inline QJsonObject approval(const QString& id, const QString& thread, QJsonValue expiresAt = 1'700'000'060)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("agent"), QStringLiteral("claude")},
            {QStringLiteral("origin"), QStringLiteral("studio")},
            {QStringLiteral("session"), QString(QStringLiteral("s-") + thread)},
            {QStringLiteral("thread"), thread},
            {QStringLiteral("project"), QStringLiteral("corvane")},
            {QStringLiteral("tool"), QStringLiteral("Bash")},
            {QStringLiteral("input_text"), QStringLiteral("ls")},
            {QStringLiteral("digest"), QStringLiteral("d")},
            {QStringLiteral("expires_at"), expiresAt},
            {QStringLiteral("state"), QStringLiteral("pending")}};
}

inline QJsonObject approvals(const QJsonArray& requests, bool enabled = true)
{
    return {{QStringLiteral("enabled"), enabled}, {QStringLiteral("requests"), requests}};
}

}  // namespace attentionjson

// Hub replies of the attention views: card questions and workspace questions.
namespace viewsjson {

// A question block open for an hour of real time (a held answer's deadline is judged against the
// system clock, which is far past the fixture's manual one).
inline QJsonObject askBlock(const QJsonArray& options = {QStringLiteral("Yes"), QStringLiteral("No")},
                            const QString& state = QStringLiteral("pending"))
{
    return {{QStringLiteral("type"), QStringLiteral("ask")},
            {QStringLiteral("state"), state},
            {QStringLiteral("question"), QStringLiteral("Deploy now?")},
            {QStringLiteral("options"), options},
            {QStringLiteral("expiresAt"), hubDateText(QDateTime::currentDateTimeUtc().addSecs(3600))}};
}

// A thread's card listing with the question card "card_1" pending.
inline QJsonObject askingListing(const QJsonArray& options = {QStringLiteral("Yes"), QStringLiteral("No")})
{
    const QJsonObject card{{QStringLiteral("id"), QStringLiteral("card_1")},
                           {QStringLiteral("text"), QStringLiteral("A card")},
                           {QStringLiteral("content"), QJsonArray{askBlock(options)}}};
    return {{QStringLiteral("pending"), QJsonArray{card}}, {QStringLiteral("cards"), QJsonArray{card}}};
}

inline QJsonObject emptyListing()
{
    return {{QStringLiteral("pending"), QJsonArray()}, {QStringLiteral("cards"), QJsonArray()}};
}

// The detail of card "card_1" of machine "studio" that re-reading a question fetches.
inline QJsonObject cardDetail(const QString& thread, const QString& state = QStringLiteral("pending"))
{
    return {{QStringLiteral("id"), QStringLiteral("card_1")},
            {QStringLiteral("state"), state},
            {QStringLiteral("origin"), QStringLiteral("studio")},
            {QStringLiteral("thread"), thread},
            {QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), QJsonArray{askBlock()}}}}};
}

inline QJsonObject cardAnswered(const QString& thread)
{
    return {{QStringLiteral("id"), QStringLiteral("card_1")}, {QStringLiteral("state"), QStringLiteral("answered")},
            {QStringLiteral("index"), 1}, {QStringLiteral("origin"), QStringLiteral("studio")},
            {QStringLiteral("thread"), thread}};
}

inline QJsonObject z5Question(const QString& id, const QString& question, const QStringList& labels,
                              QJsonObject more = {})
{
    QJsonArray options;
    for (const QString& label : labels)
        options.append(QJsonObject{{QStringLiteral("label"), label}});
    QJsonObject made{{QStringLiteral("id"), id}, {QStringLiteral("question"), question}, {QStringLiteral("options"), options}};
    for (auto key = more.constBegin(); key != more.constEnd(); ++key)
        made.insert(key.key(), key.value());
    return made;
}

inline QJsonObject z5Request(const QString& requestId, const QJsonArray& questions)
{
    return {{QStringLiteral("requestId"), requestId}, {QStringLiteral("questions"), questions},
            {QStringLiteral("revision"), QStringLiteral("rev-1")}};
}

}  // namespace viewsjson
