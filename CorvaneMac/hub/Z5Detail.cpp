#include "hub/Z5Detail.h"

#include "hub/HubDeadline.h"
#include "hub/JsonReader.h"

#include <QLocale>

using namespace Qt::StringLiterals;

Z5Timestamp Z5Timestamp::decode(const QJsonValue& json)
{
    if (json.isString())
        return {json.toString()};
    const auto date = dateFromHubSeconds(JsonReader::decodeValue<double>(json, "Z5Timestamp"));
    if (!date)
        throw DecodeError(u"Z5Timestamp"_s, u"time out of range"_s);
    return {QLocale().toString(date->toLocalTime(), QLocale::ShortFormat)};
}

Z5Detail::Summary Z5Detail::Summary::decode(const QJsonValue& json)
{
    if (json.isString())
        return {json.toString()};
    const JsonReader in(json, "Z5Detail.Summary");
    QStringList parts;
    for (const char* key : {"number", "title", "name", "role", "task", "status", "state", "url", "threadId"}) {
        if (const auto text = in.tried<QString>(key))
            parts.append(*text);
        else if (const auto number = in.tried<qint64>(key))
            parts.append(QString::number(*number));
    }
    return {parts.join(u" · "_s)};
}

Z5Detail::PullRequest Z5Detail::PullRequest::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Detail.PullRequest");
    return {in.required<qint64>("number"), in.optional<QString>("url"), in.optional<QString>("state")};
}

Z5Detail::Event Z5Detail::Event::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Detail.Event");
    return {in.optional<QString>("type"), in.optional<QString>("text"), in.optional<QString>("title"),
            in.optional<QString>("status"), in.optional<Z5Timestamp>("at")};
}

Z5Detail Z5Detail::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Z5Detail");
    return {in.required<QString>("origin"),
            in.required<QString>("thread"),
            in.tried<QString>("status"),
            in.tried<QString>("title"),
            in.tried<QString>("provider"),
            in.tried<QString>("model"),
            in.tried<QString>("runtimeMode"),
            in.tried<QString>("branch"),
            in.tried<QString>("worktreePath"),
            in.tried<QString>("listen"),
            in.tried<QList<Summary>>("pullRequests"),
            in.tried<QList<Summary>>("subagents"),
            in.tried<QList<PullRequest>>("pullRequests"),
            in.tried<QList<ThreadDelegate>>("subagents"),
            in.tried<QList<Event>>("messages"),
            in.tried<QList<Event>>("activity"),
            in.tried<QStringList>("actions")};
}
