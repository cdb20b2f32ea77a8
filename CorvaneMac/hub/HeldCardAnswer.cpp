#include "hub/HeldCardAnswer.h"

#include "hub/CardAskBlock.h"
#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "platform/TextHelpers.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The card detail reply, read only here.
struct Message {
    QList<CardAskBlock> content;

    static Message decode(const QJsonValue& json)
    {
        return {JsonReader(json, "HeldCardAnswer.Detail.Message").required<QList<CardAskBlock>>("content")};
    }
};

struct Detail {
    QString id;
    QString state;
    QString origin;
    QString thread;
    Message message;

    static Detail decode(const QJsonValue& json)
    {
        const JsonReader in(json, "HeldCardAnswer.Detail");
        return {in.required<QString>("id"), in.required<QString>("state"), in.required<QString>("origin"),
                in.required<QString>("thread"), in.required<Message>("message")};
    }
};

void require(bool condition)
{
    if (!condition)
        throw HubError::badResponse();
}

bool allDistinct(const QStringList& texts)
{
    return QSet<QString>(texts.begin(), texts.end()).size() == texts.size();
}

} // namespace

HeldCardAnswer HeldCardAnswer::fromDetail(const QByteArray& body, const QString& cardID, qint64 index,
                                          const Pairing& pairing)
{
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const Detail detail = Detail::decode(JsonReader::parse(body, "HeldCardAnswer.Detail"));
    QList<CardAskBlock> asks;
    std::ranges::copy_if(detail.message.content, std::back_inserter(asks),
                         [](const CardAskBlock& block) { return block.type == u"ask"; });

    require(isValidCardID(cardID));
    require(detail.id == cardID);
    require(detail.state == u"pending");
    require(asks.size() == 1);
    const CardAskBlock& ask = asks.first();
    require(ask.state == u"pending"_s);
    require(ask.question.has_value());
    require(ask.expiresAt && ask.expiresAt->date > QDateTime::currentDateTimeUtc());
    require(ask.options.has_value());
    QStringList options;
    for (const QString& option : *ask.options)
        options.append(sanitizedDisplayText(option));
    require(options.size() >= 2 && options.size() <= 8 && index >= 0 && index < options.size());
    require(allDistinct(options));
    require(!trimmedWhiteSpace(options[index]).isEmpty());

    return {cardID,  detail.origin,          detail.thread, sanitizedDisplayText(*ask.question),
            options[index], index, ask.expiresAt->date, requestId,     pairing};
}

bool isValidCardID(QStringView text)
{
    const auto allowed = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'-';
    };
    return !text.isEmpty() && text.size() <= 128 && std::ranges::all_of(text, allowed);
}

bool isCardOptionIndex(std::optional<qint64> index)
{
    return index && *index >= 0 && *index <= 7;
}
