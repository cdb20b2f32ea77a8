// MacAttentionModel: the questions agents ask on cards: the lookup, holding an answer and sending
// it.
#include "attention/MacAttentionModel.h"

#include "hub/HubError.h"
#include "hub/MacDeliveryKey.h"
#include "live/MacHubModel.h"
#include "platform/Clock.h"
#include "talk/MacTalkConnection.h"
#include "threads/AttentionCalls.h"
#include "threads/HubSideReads.h"

#include <QPointer>

QCoro::Task<MacAttentionQuestion> MacAttentionModel::question(InboxThread item, CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    if (!client)
        co_return MacAttentionQuestion::of(MacAttentionQuestion::Kind::unavailable);
    const QPointer guard(this);
    try {
        const PairedOperation<QJsonValue> read = [query = item.cardsQuery(false)](HubClient paired, CancelToken inner) {
            return HubSideReads::cardListing(std::move(paired), query, std::move(inner));
        };
        const QJsonValue listing = co_await m_hub.withPairedClient(*client, false, std::move(token), read);
        if (guard)
            co_return MacAttentionQuestion::fromListing(CardListing::decode(listing), m_clock.wallTime());
    } catch (...) {
        // Whatever failed (the read, the pairing, the listing's shape), no question can be shown.
    }
    co_return MacAttentionQuestion::of(MacAttentionQuestion::Kind::unavailable);
}

QCoro::Task<std::optional<HeldCardAnswer>> MacAttentionModel::holdAnswer(InboxThread item, MacAttentionAsk ask,
                                                                         qsizetype index, CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    if (!client || index < 0 || index >= ask.options.size())
        co_return std::nullopt;
    try {
        const QByteArray detail = co_await m_hub.withPairedClient(*client, false, std::move(token), cardCall(ask.id));
        HeldCardAnswer held = HeldCardAnswer::fromDetail(detail, ask.id, index, client->pairing());
        if (held.origin == item.origin && held.thread == item.thread)
            co_return held;
    } catch (...) {
        // The card is gone, changed, closed or unreadable: there is no answer to hold.
    }
    co_return std::nullopt;
}

QCoro::Task<MacCardAnswerResult> MacAttentionModel::sendHeldAnswer(HeldCardAnswer answer, bool receiptsAdvertised,
                                                                   CancelToken token)
{
    const std::optional<HubClient> client = m_hub.client();
    // An answer chosen under another pairing, even one to the same hub, never goes.
    if (!client || !(answer.pairing == client->pairing()))
        throw HubError::unauthorized();
    std::shared_ptr<MacDeliveryKey> key = m_heldAnswerKeys.keyFor(answer, m_clock.wallTime());
    MacTalkConnection connection(m_hub, *client);
    co_return co_await connection.answerCard(std::move(answer), std::move(key), receiptsAdvertised, std::move(token));
}
