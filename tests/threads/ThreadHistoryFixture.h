#pragma once

#include "live/MacHubModelHarness.h"
#include "support/ThreadJson.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonObject>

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
