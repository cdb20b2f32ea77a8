#include "hub/ThreadReply.h"

#include "hub/CleanedText.h"
#include "hub/HubDeadline.h"
#include "hub/JsonReader.h"
#include "platform/Logging.h"

#include <cmath>

using namespace Qt::StringLiterals;

ThreadRun ThreadRun::decode(const QJsonValue& json)
{
    if (json.isString())
        return {json.toString(), std::nullopt, std::nullopt, {}};
    const JsonReader in(json, "ThreadRun");
    return {in.required<QString>("id"), cleanedAndCut(in.tried<QString>("status")),
            cleanedAndCut(in.tried<QString>("title")), in.lossyList<ThreadDelegate>("delegated")};
}

ThreadContentBlock ThreadContentBlock::decode(const QJsonValue& json)
{
    const JsonReader in(json, "ThreadContentBlock");
    return {cleanedAndCut(in.required<QString>("type")), in.tried<QString>("ref"), in.tried<qint64>("size"),
            cleanedAndCut(in.tried<QString>("name")), in.tried<QString>("bytes"), in.tried<QString>("asset"),
            cleanedAndCut(in.tried<QString>("alt"))};
}

QString ThreadContentBlock::id() const
{
    if (ref && !ref->isEmpty())
        return u"ref:"_s + *ref;
    if (asset && !asset->isEmpty())
        return u"asset:"_s + *asset;
    const QString inlined = bytes.value_or(QString());
    QString made = type + u'-' + name.value_or(QString()) + u'-' + QString::number(size.value_or(0)) + u'-'
        + inlined.left(IdentityPrefix);
    // Every PNG's Base64 begins alike: longer bytes add a digest of them all, so that two images
    // share an identity only when they share their bytes. Stable while the program runs, which is
    // all an identity needs (the image cache lives in memory).
    if (inlined.size() > IdentityPrefix)
        made += u'-' + QString::number(inlined.size()) + u'-' + QString::number(qHash(inlined, size_t(0)), 16);
    return made;
}

ThreadReply::Raw::Timestamp ThreadReply::Raw::Timestamp::decode(const QJsonValue& json)
{
    if (json.isString())
        return {json.toString()};
    return {JsonReader::decodeValue<double>(json, "ThreadReply.Raw.Timestamp")};
}

std::optional<QDateTime> ThreadReply::Raw::Timestamp::date() const
{
    if (const auto* text = std::get_if<QString>(&value))
        return parseHubDate(*text);
    const double seconds = std::get<double>(value);
    return std::isfinite(seconds) && seconds > 0 ? dateFromHubSeconds(seconds) : std::nullopt;
}

ThreadReply::Raw ThreadReply::Raw::decode(const QJsonValue& json)
{
    const JsonReader in(json, "ThreadReply.Raw");
    return {in.required<QString>("role"), in.optional<QString>("text").value_or(QString()),
            in.tried<Timestamp>("at"), in.tried<QString>("id"), in.tried<ThreadRun>("run"),
            in.tried<QList<ThreadContentBlock>>("content").value_or(QList<ThreadContentBlock>())};
}

ThreadReply ThreadReply::decode(const QJsonValue& json)
{
    const JsonReader in(json, "ThreadReply");
    // One malformed message is skipped rather than emptying the whole history.
    QList<Raw> messages = in.lossyList<Raw>("messages");
    if (const qsizetype skipped = in.value("messages").toArray().size() - messages.size())
        qCInfo(lcClient) << "Skipped" << skipped << "malformed thread messages";
    return {in.tried<SessionCard>("session"), cleanedAndCut(in.tried<QString>("status")), std::move(messages),
            in.lossyList<ThreadDelegate>("subagents")};
}
