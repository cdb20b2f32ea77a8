// Feeds hub replies to the talk reply records, the receipt judgements, the tell interpretation,
// the utterance and card answer reply judgements and the thread start interpretation. Decoders
// may refuse a reply only with a DecodeError; judgements and interpretations may fail only with
// the hub's refusals (HubError, MacTalkRefusal, MacStartError). The delivery property: a replayed
// reply never counts; with receipts advertised (or a receipt in the reply), a tell counts as
// delivered, queued or answered as a playback command, an utterance as routed or settled, and a
// card answer as answered, only when the reply carries a receipt with this key's digest and
// "replayed": false; a thread proven by a receipt alone needs this key's digest too.
//
// Input: one byte choosing the target, one byte choosing the HTTP status, one byte of flags, then
// the reply body (JSON). "@digest@" in the body stands for the delivery key's digest.

#include "hub/CardSettlement.h"
#include "hub/DeliveryEnvelope.h"
#include "hub/HubCaptureCalls.h"
#include "hub/HubDeliveryCalls.h"
#include "hub/HubError.h"
#include "hub/HubThreadCalls.h"
#include "hub/JsonReader.h"
#include "hub/MacDeliveryKey.h"
#include "hub/MacLegacyTellReceipt.h"
#include "hub/MacSpeechReply.h"
#include "hub/MacTalkRefusal.h"
#include "hub/MacThreadDictationResult.h"
#include "hub/TellOutcome.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

const int Statuses[] = {200, 201, 202, 204, 302, 400, 401, 403, 404, 409, 410, 413, 422, 429, 500, 503};

struct Input {
    QByteArray body;
    int status = 200;
    bool receiptsAdvertised = false;
    const MacDeliveryKey* key = nullptr;
};

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "TalkRepliesFuzz: %s\n", what);
        std::abort();
    }
}

std::optional<DeliveryEnvelope> envelopeOf(const Input& in)
{
    try {
        return DeliveryEnvelope::decode(JsonReader::parse(in.body, "Fuzz"));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// Whether the body carries a first-hand receipt of this key.
bool provenByReceipt(const Input& in)
{
    const std::optional<DeliveryEnvelope> envelope = envelopeOf(in);
    return envelope && envelope->receipt && in.key->isNamedBy(envelope->receipt->keySha256)
        && envelope->replayed == false;
}

// What a delivery may count only with: never a replayed reply; with receipts advertised, or a
// receipt in the reply, this key's first-hand receipt.
void checkDeliveryProof(const Input& in, const char* what)
{
    const std::optional<DeliveryEnvelope> envelope = envelopeOf(in);
    check(envelope && envelope->replayed != true, what);
    if (in.receiptsAdvertised || envelope->receipt)
        check(provenByReceipt(in), what);
}

HeldCardAnswer heldAnswer(const Input& in)
{
    return {u"card_1"_s, u"m1"_s, u"t1"_s, u"Proceed?"_s, u"No"_s, in.status % 9,
            QDateTime::currentDateTimeUtc().addSecs(600), u"REQ"_s,
            Pairing(u"https://hub.example.ts.net"_s, u"token"_s)};
}

template<class T>
void decodeOnly(const Input& in)
{
    T::decode(JsonReader::parse(in.body, "Fuzz"));
}

// A receipt's judgements, which may fail only with a refusal.
void receiptJudgements(const Input& in)
{
    const MacDeliveryReceipt receipt = MacDeliveryReceipt::decode(JsonReader::parse(in.body, "Fuzz"));
    const HeldCardAnswer answer = heldAnswer(in);
    SessionCard recipient;
    recipient.origin = u"m1"_s;
    recipient.thread = u"t1"_s;
    const auto settled = receipt.captureOutcome(std::nullopt, std::nullopt);
    if (settled && settled->kind == MacCaptureOutcome::Kind::settled)
        check(receipt.requestId && isValidCardID(*receipt.requestId) && isCardOptionIndex(receipt.index),
              "a capture settled on no valid question");
    if (receipt.cardAnswerSettled(answer))
        check(receipt.state == u"answered"_s && receipt.index == answer.index, "an answer settled that was not");
    const auto told = receipt.tellOutcome(recipient);
    if (told && told->kind != MacTellResult::Kind::command)
        check(receipt.deliveryId && !receipt.deliveryId->isEmpty(), "a tell delivered without a message");
    if (receipt.startedThread())
        check(receipt.outcome == MacDeliveryReceipt::Outcome::delivered, "a start proven by an undelivered receipt");
}

void tell(const Input& in)
{
    SessionCard recipient;
    recipient.origin = u"m1"_s;
    recipient.thread = u"t1"_s;
    recipient.label = u"Fix the build"_s;
    const std::optional<MacTellResult> result =
        tellOutcome(in.body, in.status, recipient, *in.key, in.receiptsAdvertised);
    if (result)
        checkDeliveryProof(in, "a tell counted without first-hand proof");
    if (result)
        check((in.status >= 200 && in.status <= 299) || result->kind == MacTellResult::Kind::command,
              "a tell counted from a refusal");
}

void threadStart(const Input& in)
{
    const MacStartedThread started = HubThreadCalls::startedThread(in.body, in.status, *in.key);
    if (!started.session) {
        const DeliveryEnvelope envelope = DeliveryEnvelope::decode(JsonReader::parse(in.body, "Fuzz"));
        check(envelope.receipt && in.key->isNamedBy(envelope.receipt->keySha256),
              "a start proven without this key's receipt");
    }
}

void utterance(const Input& in)
{
    const auto judged = HubCaptureCalls::judgedUtteranceReply(BoundedReply{in.body, in.status}, *in.key,
                                                              in.receiptsAdvertised);
    const auto* outcome = std::get_if<MacCaptureOutcome>(&judged);
    if (!outcome || outcome->kind == MacCaptureOutcome::Kind::settled) {
        check(in.status == 200, "an utterance counted from a refusal");
        checkDeliveryProof(in, "an utterance counted without first-hand proof");
    }
}

void cardAnswer(const Input& in)
{
    if (HubDeliveryCalls::cardAnswerReplyProves(BoundedReply{in.body, in.status}, heldAnswer(in), *in.key,
                                                in.receiptsAdvertised)) {
        check(in.status == 200, "a card answer counted from a refusal");
        checkDeliveryProof(in, "a card answer counted without first-hand proof");
    }
}

const std::function<void(const Input&)> targets[] = {
    decodeOnly<MacDeliveryReceipt>, decodeOnly<DeliveryEnvelope>, decodeOnly<MacLegacyTellReceipt>,
    decodeOnly<MacSpeechReply>,     decodeOnly<CardSettlement>,   decodeOnly<WireReply>,
    receiptJudgements,              tell,                         threadStart,
    utterance,                      cardAnswer,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MacDeliveryKey key;
    if (size < 3)
        return 0;
    Input in;
    in.status = Statuses[data[1] % std::size(Statuses)];
    in.receiptsAdvertised = data[2] & 1;
    in.key = &key;
    in.body = QByteArray(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    in.body.replace("@digest@", key.keySha256Hex().toLatin1());
    try {
        targets[data[0] % std::size(targets)](in);
    } catch (const DecodeError&) {
    } catch (const HubError&) {
    } catch (const MacTalkRefusal&) {
    } catch (const MacStartError&) {
    }
    return 0;
}
