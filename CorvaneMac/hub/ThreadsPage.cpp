#include "hub/ThreadsPage.h"

ThreadsPage::Row ThreadsPage::Row::decode(const QJsonValue& json)
{
    const JsonReader in(json, "ThreadsPage.Row");
    return {in.required<QString>("thread"),  in.required<QString>("title"),   in.required<QString>("project"),
            in.required<QString>("agent"),   in.required<QString>("model"),   in.required<double>("at"),
            in.required<Phase>("phase"),     in.required<bool>("archived"),   in.required<bool>("settled"),
            in.required<bool>("pinned"),     in.optional<QString>("parent"), in.optional<double>("snoozed_until")};
}

ThreadsPage ThreadsPage::decode(const QJsonValue& json)
{
    const JsonReader in(json, "ThreadsPage");
    return {in.required<QList<Row>>("threads"), in.optional<QString>("nextCursor"), in.required<bool>("hasMore"),
            in.required<QString>("origin"), in.required<QString>("archived")};
}
