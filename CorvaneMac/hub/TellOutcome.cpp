#include "hub/TellOutcome.h"

#include "hub/DeliveryEnvelope.h"
#include "hub/HubDeadline.h"
#include "hub/MacDeliveryKey.h"
#include "hub/MacLegacyTellReceipt.h"
#include "hub/MacSpeechReply.h"
#include "hub/MacTalkRefusal.h"
#include "hub/TalkRequests.h"

using namespace Qt::StringLiterals;

namespace {

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

bool isRejectStatus(int status)
{
    return status == 400 || status == 403 || status == 404 || status == 409 || status == 413 || status == 422
        || status == 429;
}

// The tell's own refusals, when the hub gave no receipt to judge instead.
void throwUnreceiptedRefusal(int status, const std::optional<QString>& code)
{
    if (status == 403 && code == u"forbidden"_s)
        throw HubError::http(403, QString());
    if (status == 409 && code == u"confirmation_required"_s)
        throw HubError::confirmationRequired();
}

// A reply without a receipt, on a hub that does not advertise receipts.
std::optional<MacTellResult> unreceiptedOutcome(int status, const DeliveryEnvelope& envelope,
                                                const std::optional<MacSpeechCommand>& command,
                                                const std::optional<MacLegacyTellReceipt>& legacy,
                                                const SessionCard& recipient)
{
    if (envelope.replayed)
        return std::nullopt;
    if (isRejectStatus(status) && envelope.replyCode())
        throw replyHttpError(status, envelope.replyCode());
    if (!isSuccess(status))
        return std::nullopt;
    if (command)
        return MacTellResult::playback(*command);
    if (legacy)
        return legacy->tellOutcome(recipient, status);
    return std::nullopt;
}

// A reply with a receipt: it must be this tell's, first-hand, for this recipient, and agree with
// what the rest of the reply says.
std::optional<MacTellResult> receiptedOutcome(int status, const DeliveryEnvelope& envelope,
                                              const std::optional<MacSpeechCommand>& command,
                                              const std::optional<MacLegacyTellReceipt>& legacy,
                                              const SessionCard& recipient, const MacDeliveryKey& key)
{
    const MacDeliveryReceipt& receipt = *envelope.receipt;
    if (!key.isNamedBy(receipt.keySha256) || envelope.replayed != false)
        return std::nullopt;
    if (!receipt.matchesRecipient(recipient.origin, recipient.thread))
        return std::nullopt;
    if (!isSuccess(status)) {
        if (receipt.outcome == MacDeliveryReceipt::Outcome::refused)
            return receipt.tellOutcome(recipient);
        return std::nullopt;
    }
    if (command) {
        const bool sameCommand = receipt.route == u"tell"_s && receipt.at && parseHubDate(*receipt.at)
                              && receipt.speechCommand() == command;
        return sameCommand ? std::optional(MacTellResult::playback(*command)) : std::nullopt;
    }
    if (!legacy || receipt.deliveryId != legacy->id)
        return std::nullopt;
    std::optional<MacTellResult> legacyResult;
    try {
        legacyResult = legacy->tellOutcome(recipient, status);
    } catch (const MacTalkRefusal&) {
        return std::nullopt;  // a failure the receipt does not confirm proves nothing either way
    }
    const std::optional<MacTellResult> receiptResult = receipt.tellOutcome(recipient);
    const bool agreed = legacyResult && legacyResult == receiptResult
                     && (legacyResult->kind == MacTellResult::Kind::delivered
                         || legacyResult->kind == MacTellResult::Kind::queued);
    return agreed ? legacyResult : std::nullopt;
}

}  // namespace

std::optional<MacTellResult> tellOutcome(const QByteArray& body, int status, const SessionCard& recipient,
                                         const MacDeliveryKey& key, bool receiptsAdvertised)
{
    if (status == 401)
        throw HubError::unauthorized();
    const std::optional<DeliveryEnvelope> envelope = replyRecord<DeliveryEnvelope>(body);
    if (!envelope)
        return std::nullopt;
    checkDeliveryRefusal(status, envelope->replyCode());
    if (!envelope->receipt)
        throwUnreceiptedRefusal(status, envelope->replyCode());
    if (envelope->unanswered == true)
        return std::nullopt;

    std::optional<MacSpeechCommand> command;
    if (status == 200) {
        if (const std::optional<MacSpeechReply> reply = replyRecord<MacSpeechReply>(body))
            command = reply->speechCommand();
    }
    std::optional<MacLegacyTellReceipt> legacy;
    if (isSuccess(status)) {
        legacy = replyRecord<MacLegacyTellReceipt>(body);
        if (legacy && legacy->isUnconfirmed(status))
            return std::nullopt;
    }
    if (command == MacSpeechCommand::unknown)
        return std::nullopt;

    if (!envelope->receipt) {
        if (receiptsAdvertised)
            return std::nullopt;
        return unreceiptedOutcome(status, *envelope, command, legacy, recipient);
    }
    return receiptedOutcome(status, *envelope, command, legacy, recipient, key);
}
