#include "hub/HubReceiptLookups.h"

#include "hub/CardSettlement.h"
#include "hub/MacDeliveryKey.h"
#include "hub/MacDeliveryReceipt.h"
#include "hub/MacPairingRejectedDuringRecovery.h"
#include "hub/TalkRequests.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Reads the reply of a recovery request: none when it was lost or unreadable (whatever the
// token says); a 401 throws.
QCoro::Task<std::optional<BoundedReply>> recoveryReply(HubClient client, QString path, qint64 limit,
                                                       CancelToken token)
{
    HubHttpRequest request = client.makeRequest("GET", path);
    TalkRead read = co_await readTalkReply(client, std::move(request), limit, false);
    if (!read.reply)
        co_return std::nullopt;
    token.throwIfCancelled();
    if (read.reply->status == 401)
        throw MacPairingRejectedDuringRecovery();
    co_return std::move(read.reply);
}

// The receipt of the key, when this is the key's one lookup and the hub has a receipt for it.
QCoro::Task<std::optional<MacDeliveryReceipt>> lookUpReceipt(HubClient client, std::shared_ptr<MacDeliveryKey> key,
                                                             CancelToken token)
{
    if (!key->claimLookup())
        co_return std::nullopt;
    const std::optional<BoundedReply> reply = co_await recoveryReply(
        client, u"/v1/delivery-receipts/"_s + key->value(), TalkReplyLimit::Receipt, token);
    if (!reply || reply->status != 200)
        co_return std::nullopt;
    std::optional<MacDeliveryReceipt> receipt = replyRecord<MacDeliveryReceipt>(reply->body);
    if (!receipt || !key->isNamedBy(receipt->keySha256))
        co_return std::nullopt;
    co_return receipt;
}

bool isClosedCardState(const QString& state)
{
    return state == "answered"_L1 || state == "closed"_L1 || state == "expired"_L1 || state == "dismissed"_L1;
}

// The card still asks the same question with the same option, and has not expired.
bool isStillPending(const QByteArray& body, const HeldCardAnswer& answer, const Pairing& pairing)
{
    try {
        const HeldCardAnswer rebuilt = HeldCardAnswer::fromDetail(body, answer.id, answer.index, pairing);
        return rebuilt.option == answer.option && rebuilt.question == answer.question
            && rebuilt.expiresAt > QDateTime::currentDateTimeUtc();
    } catch (const HubError&) {
    } catch (const DecodeError&) {
    }
    return false;
}

}  // namespace

QCoro::Task<std::optional<MacCaptureOutcome>> HubReceiptLookups::lookUpCaptureReceipt(
    HubClient client, std::shared_ptr<MacDeliveryKey> key, CancelToken token)
{
    const std::optional<MacDeliveryReceipt> receipt = co_await lookUpReceipt(client, key, token);
    co_return receipt ? receipt->captureOutcome(std::nullopt, std::nullopt) : std::nullopt;
}

QCoro::Task<bool> HubReceiptLookups::lookUpCardAnswerReceipt(HubClient client, std::shared_ptr<MacDeliveryKey> key,
                                                             HeldCardAnswer answer, CancelToken token)
{
    const std::optional<MacDeliveryReceipt> receipt = co_await lookUpReceipt(client, key, token);
    co_return receipt && receipt->cardAnswerSettled(answer);
}

QCoro::Task<std::optional<MacTellResult>> HubReceiptLookups::lookUpTellReceipt(HubClient client,
                                                                               std::shared_ptr<MacDeliveryKey> key,
                                                                               SessionCard recipient,
                                                                               CancelToken token)
{
    const std::optional<MacDeliveryReceipt> receipt = co_await lookUpReceipt(client, key, token);
    co_return receipt ? receipt->tellOutcome(recipient) : std::nullopt;
}

QCoro::Task<std::optional<MacStartedThread>> HubReceiptLookups::lookUpStartReceipt(
    HubClient client, std::shared_ptr<MacDeliveryKey> key, bool receiptsAdvertised, CancelToken token)
{
    if (!receiptsAdvertised)
        co_return std::nullopt;
    const std::optional<MacDeliveryReceipt> receipt = co_await lookUpReceipt(client, key, token);
    co_return receipt ? receipt->startedThread() : std::nullopt;
}

QCoro::Task<MacCardAnswerResult> HubReceiptLookups::checkCardSettlement(HubClient client, HeldCardAnswer answer,
                                                                        QString cardPath, CancelToken token)
{
    const std::optional<BoundedReply> reply =
        co_await recoveryReply(client, cardPath, TalkReplyLimit::Card, token);
    if (!reply || reply->status != 200)
        co_return MacCardAnswerResult::unknown;
    const std::optional<CardSettlement> card = replyRecord<CardSettlement>(reply->body);
    if (!card || !card->isCardOf(answer))
        co_return MacCardAnswerResult::unknown;
    if (card->matches(answer))
        co_return MacCardAnswerResult::settled;
    if (card->state == "pending"_L1 && isStillPending(reply->body, answer, client.pairing()))
        co_return MacCardAnswerResult::pending;
    co_return isClosedCardState(card->state) ? MacCardAnswerResult::closed : MacCardAnswerResult::unknown;
}
