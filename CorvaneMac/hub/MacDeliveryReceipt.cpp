#include "hub/MacDeliveryReceipt.h"

#include "hub/HubDeadline.h"
#include "hub/HubError.h"
#include "hub/MacTalkRefusal.h"

using namespace Qt::StringLiterals;

namespace {

// Absent, or equal to the expected value.
template<class T, class Expected>
bool agreesWith(const std::optional<T>& value, const Expected& expected)
{
    return !value || *value == expected;
}

}  // namespace

MacDeliveryReceipt MacDeliveryReceipt::decode(const QJsonValue& json)
{
    const JsonReader in(json, "MacDeliveryReceipt");
    MacDeliveryReceipt receipt;
    receipt.outcome = in.required<Outcome>("outcome");
    receipt.route = in.optional<QString>("route");
    receipt.origin = in.optional<QString>("origin");
    receipt.thread = in.optional<QString>("thread");
    receipt.deliveryId = in.optional<QString>("deliveryId");
    receipt.at = in.optional<QString>("at");
    receipt.code = in.optional<QString>("code");
    receipt.requestId = in.optional<QString>("requestId");
    receipt.state = in.optional<QString>("state");
    receipt.index = in.optional<qint64>("index");
    if (in.contains("keySha256"))
        receipt.keySha256 = in.tried<QString>("keySha256", QString());
    return receipt;
}

bool MacDeliveryReceipt::isFrom(const char* expectedRoute) const
{
    return route == QLatin1StringView(expectedRoute) && at && parseHubDate(*at);
}

bool MacDeliveryReceipt::matchesRecipient(const QString& recipientOrigin, const QString& recipientThread) const
{
    return agreesWith(origin, recipientOrigin) && agreesWith(thread, recipientThread);
}

std::optional<MacCaptureOutcome> MacDeliveryReceipt::captureOutcome(const std::optional<QString>& expectedCard,
                                                                    std::optional<qint64> expectedIndex) const
{
    if (!isFrom("utterance"))
        return std::nullopt;
    switch (outcome) {
    case Outcome::review:
        return MacCaptureOutcome::responseUnavailable();
    case Outcome::refused:
        throwReceiptRefusal(code);
    case Outcome::settled: {
        const bool answered = agreesWith(state, u"answered"_s);
        const bool namesQuestion = requestId && isValidCardID(*requestId) && isCardOptionIndex(index);
        if (answered && namesQuestion && (!expectedCard || expectedCard == requestId)
            && (!expectedIndex || expectedIndex == index))
            return MacCaptureOutcome::settled();
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool MacDeliveryReceipt::cardAnswerSettled(const HeldCardAnswer& answer) const
{
    if (!isFrom("card_answer") || !matchesRecipient(answer.origin, answer.thread))
        return false;
    if (!agreesWith(requestId, answer.id) || !agreesWith(index, answer.index))
        return false;
    if (outcome == Outcome::refused && requestId)
        throwReceiptRefusal(code);
    return outcome == Outcome::settled && origin && thread && requestId && index && state == u"answered"_s;
}

std::optional<MacTellResult> MacDeliveryReceipt::tellOutcome(const SessionCard& recipient) const
{
    if (outcome == Outcome::unknown || !isFrom("tell") || !matchesRecipient(recipient.origin, recipient.thread))
        return std::nullopt;
    if (const std::optional<MacSpeechCommand> command = speechCommand())
        return MacTellResult::playback(*command);
    if (outcome == Outcome::refused)
        throwReceiptRefusal(code);
    const bool namesMessage = origin && thread && deliveryId && !deliveryId->isEmpty();
    if (outcome == Outcome::delivered && namesMessage)
        return MacTellResult::delivered();
    if (outcome == Outcome::queued && namesMessage)
        return MacTellResult::queued();
    return std::nullopt;
}

std::optional<MacStartedThread> MacDeliveryReceipt::startedThread() const
{
    const bool namesThread = origin && !origin->isEmpty() && thread && !thread->isEmpty();
    if (!isFrom("start") || outcome != Outcome::delivered || !namesThread)
        return std::nullopt;
    return MacStartedThread{*origin, *thread, std::nullopt};
}

std::optional<MacSpeechCommand> MacDeliveryReceipt::speechCommand() const
{
    if (deliveryId || requestId || index)
        return std::nullopt;
    if (outcome == Outcome::settled)
        return MacSpeechCommand::dispatched;
    if (outcome == Outcome::refused && code == u"unavailable"_s)
        return MacSpeechCommand::unavailable;
    if (outcome == Outcome::refused && code == u"refused"_s)
        return MacSpeechCommand::refused;
    return std::nullopt;
}

void throwReceiptRefusal(const std::optional<QString>& code)
{
    if (code == u"confirmation_required"_s)
        throw HubError::confirmationRequired();
    if (code == u"forbidden"_s)
        throw HubError::http(403, QString());
    throw MacTalkRefusal::refused(code);
}
