#include "hub/MacControlRefusal.h"

#include "hub/detail/ReplyBody.h"
#include "platform/StringTable.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace {

// The body of a refused control request. Either key may be missing or null; any other type
// makes the body no refusal at all.
struct MacControlRefusal {
    std::optional<QString> code;
    std::optional<QString> error;

    static std::optional<MacControlRefusal> decode(const QByteArray& body);
};

// Missing or null gives an empty field; any type but text fails (the outer optional is empty).
std::optional<std::optional<QString>> optionalText(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::nullopt;
    return std::optional(value.toString());
}

std::optional<MacControlRefusal> MacControlRefusal::decode(const QByteArray& body)
{
    const std::optional<QJsonObject> object = replyObject(body);
    if (!object)
        return std::nullopt;
    const auto code = optionalText(*object, "code"_L1);
    const auto error = optionalText(*object, "error"_L1);
    if (!code || !error)
        return std::nullopt;
    return MacControlRefusal{*code, *error};
}

} // namespace

MacVoiceRequestError MacVoiceRequestError::bodyTooLarge()
{
    return {413, u"body_too_large"_s};
}

QString MacAcknowledgementError::localizedDescription() const
{
    return localized("The hub’s response did not confirm this change.", "MacTalkDelivery");
}

MacControlFailure controlRefusalFailure(int status, const QByteArray& body)
{
    const std::optional<MacControlRefusal> refusal = MacControlRefusal::decode(body);
    if (!refusal)
        return MacAcknowledgementError();
    if (refusal->code)
        return MacVoiceRequestError(status, refusal->code);
    if (refusal->error)
        return MacVoiceRequestError(status, refusal->error);
    return MacAcknowledgementError();
}
