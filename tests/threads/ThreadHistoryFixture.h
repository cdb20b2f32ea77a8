#pragma once

#include "live/MacHubModelHarness.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonObject>

// Hub replies of the thread history: machines and pages of threads.
namespace historyjson {

inline QJsonObject machine(const QString& origin, const QString& name = {})
{
    return QJsonObject{{QStringLiteral("origin"), origin},
                       {QStringLiteral("name"), name.isEmpty() ? origin : name},
                       {QStringLiteral("online"), true},
                       {QStringLiteral("z5"), true}};
}

inline QJsonObject machines(const QJsonArray& list)
{
    return QJsonObject{{QStringLiteral("machines"), list}};
}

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
    if (!cursor.isEmpty())
        page.insert(QStringLiteral("nextCursor"), cursor);
    return page;
}

}  // namespace historyjson

// A hub model paired with the local test hub, and routes for the history's requests.
class ThreadHistoryFixture : public MacHubModelFixture {
protected:
    // The machine list with these origins.
    void serveMachines(const QStringList& origins)
    {
        QJsonArray list;
        for (const QString& origin : origins)
            list.append(historyjson::machine(origin));
        hub.on("GET", QStringLiteral("/v1/machines")).reply(HubReply::json(historyjson::machines(list)));
    }

    // The answer to the threads request of `origin`, at `cursor` (none: the first page).
    HubRoute& onThreads(const QString& origin, const QString& cursor = {})
    {
        return hub.on("GET", QStringLiteral("/v1/threads")).when([origin, cursor](const HubRequest& request) {
            return request.queryItem(u"origin") == origin
                && request.queryItem(u"cursor").value_or(QString()) == cursor;
        });
    }

    qsizetype threadRequests(const QString& origin) const
    {
        qsizetype count = 0;
        for (const HubRequest& request : hub.requests("GET", QStringLiteral("/v1/threads")))
            count += request.queryItem(u"origin") == origin ? 1 : 0;
        return count;
    }

    static QStringList threadsOf(const QList<SessionCard>& cards)
    {
        QStringList threads;
        for (const SessionCard& card : cards)
            threads.append(card.thread);
        return threads;
    }
};
