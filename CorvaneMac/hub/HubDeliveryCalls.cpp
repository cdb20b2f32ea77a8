#include "hub/HubDeliveryCalls.h"

#include "hub/CardSettlement.h"
#include "hub/DeliveryEnvelope.h"
#include "hub/DisplayText.h"
#include "hub/HubReceiptLookups.h"
#include "hub/JsonWriter.h"
#include "hub/MacDeliveryKey.h"
#include "hub/TalkRequests.h"
#include "hub/TellOutcome.h"
#include "platform/TextHelpers.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

QString cleanedTellText(const QString& text, const QString& via)
{
    if (via == "text"_L1) {
        QString lines = text;
        return sanitizedDisplayLines(lines.replace(u"\r\n"_s, u"\n"_s));
    }
    return sanitizedDisplayText(text);
}

bool isRejectedAnswerStatus(int status)
{
    return status == 400 || status == 403 || status == 404 || status == 409 || status == 410 || status == 415;
}

QString cardPath(const HeldCardAnswer& answer)
{
    return u"/v1/cards/"_s + answer.id;
}

}  // namespace

QCoro::Task<MacTellResult> HubDeliveryCalls::tell(HubClient client, SessionCard recipient, QString text,
                                                  std::optional<QString> address, QString via, bool confirmed,
                                                  std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised,
                                                  CancelToken token)
{
    const QString cleaned = cleanedTellText(text, via);
    if (trimmedWhiteSpaceAndNewlines(cleaned).isEmpty())
        throw HubError::http(400, QString());
    if (!confirmed && looksLikeShellCommand(cleaned))
        throw HubError::confirmationRequired();
    JsonWriter body;
    body.put("origin", recipient.origin).put("thread", recipient.thread).put("text", cleaned).put("via", via);
    if (address && !address->isEmpty())
        body.put("address", *address);
    if (confirmed)
        body.put("confirmed", true);
    // A JSON object keeps its keys sorted, so the body goes out with sorted keys as it is.
    HubHttpRequest request = client.makeRequest("POST", u"/v1/tell"_s, body.object());
    setDeliveryKey(request, *key);
    const TalkRead read = co_await readTalkReply(client, std::move(request), TalkReplyLimit::Tell, true);
    if (!read.reply) {
        if (read.isUnreadable())
            co_return MacTellResult::unconfirmed();
        token.throwIfCancelled();
        if (!receiptsAdvertised)
            co_return MacTellResult::unconfirmed();
        const std::optional<MacTellResult> found =
            co_await HubReceiptLookups::lookUpTellReceipt(client, key, recipient, token);
        co_return found.value_or(MacTellResult::unconfirmed());
    }
    token.throwIfCancelled();
    co_return tellOutcome(read.reply->body, read.reply->status, recipient, *key, receiptsAdvertised)
        .value_or(MacTellResult::unconfirmed());
}

bool HubDeliveryCalls::cardAnswerReplyProves(const BoundedReply& reply, const HeldCardAnswer& answer,
                                             const MacDeliveryKey& key, bool receiptsAdvertised)
{
    if (reply.status == 401)
        throw HubError::unauthorized();
    const std::optional<DeliveryEnvelope> envelope = replyRecord<DeliveryEnvelope>(reply.body);
    if (!envelope)
        return false;
    const std::optional<QString> code = envelope->replyCode();
    checkDeliveryRefusal(reply.status, code);
    if (code && isRejectedAnswerStatus(reply.status))
        throwReceiptRefusal(code);
    const std::optional<MacDeliveryReceipt>& receipt = envelope->receipt;
    const bool ownReceipt = receipt && key.isNamedBy(receipt->keySha256);
    if (ownReceipt && receipt->outcome == MacDeliveryReceipt::Outcome::refused)
        receipt->cardAnswerSettled(answer);  // throws the refusal of a receipt about this question
    const std::optional<CardSettlement> card = replyRecord<CardSettlement>(reply.body);
    if (!card || reply.status != 200 || !card->matches(answer) || envelope->replayed == true)
        return false;
    if (!receiptsAdvertised && !receipt)
        return true;
    return ownReceipt && envelope->replayed && receipt->cardAnswerSettled(answer);
}

QCoro::Task<MacCardAnswerResult> HubDeliveryCalls::answerCard(HubClient client, HeldCardAnswer answer,
                                                              std::shared_ptr<MacDeliveryKey> key,
                                                              bool receiptsAdvertised, CancelToken token)
{
    const bool usable = answer.pairing == client.pairing() && answer.expiresAt > QDateTime::currentDateTimeUtc()
                     && isValidCardID(answer.id);
    if (!usable)
        throw HubError::badResponse();
    JsonWriter body;
    body.put("index", answer.index)
        .put("requestId", answer.requestId)
        .put("confirmed", true);
    HubHttpRequest request = client.makeRequest("POST", cardPath(answer) + u"/answer"_s, body.object());
    setDeliveryKey(request, *key);
    const TalkRead read = co_await readTalkReply(client, std::move(request), TalkReplyLimit::CardAnswer, false);
    if (!read.reply) {
        if (!read.isUnreadable()) {
            token.throwIfCancelled();
            if (receiptsAdvertised) {
                const bool settled = co_await HubReceiptLookups::lookUpCardAnswerReceipt(client, key, answer, token);
                co_return settled ? MacCardAnswerResult::answered : MacCardAnswerResult::unknown;
            }
        }
    } else {
        token.throwIfCancelled();
        if (cardAnswerReplyProves(*read.reply, answer, *key, receiptsAdvertised))
            co_return MacCardAnswerResult::answered;
    }
    co_return co_await HubReceiptLookups::checkCardSettlement(client, answer, cardPath(answer), token);
}
