#include "hub/HubCaptureCalls.h"

#include "hub/DeliveryEnvelope.h"
#include "hub/DisplayText.h"
#include "hub/HubReceiptLookups.h"
#include "hub/JsonWriter.h"
#include "hub/MacDeliveryKey.h"
#include "hub/MacPairingRejectedDuringRecovery.h"
#include "hub/MacSpeechReply.h"
#include "hub/MacTalkRefusal.h"
#include "hub/TalkRequests.h"
#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

namespace {

bool isRoutableVerdict(const QString& verdict)
{
    return verdict == "send"_L1 || verdict == "tie"_L1 || verdict == "none"_L1 || verdict == "ask"_L1
        || verdict == "unroutable"_L1;
}

bool isOtherVerdict(const QString& verdict)
{
    return verdict == "skip"_L1 || verdict == "empty"_L1 || verdict == "card_retry"_L1
        || verdict == "card_answered"_L1;
}

bool isRejectedUtteranceStatus(int status)
{
    return status == 400 || status == 403 || status == 404 || status == 409 || status == 413 || status == 415
        || status == 422;
}

bool namesCardAnswer(const Suggestion& suggestion)
{
    return suggestion.card && isValidCardID(*suggestion.card) && isCardOptionIndex(suggestion.index);
}

QString utterancePath(const std::optional<ThreadRef>& hint)
{
    if (!hint)
        return u"/v1/utterance"_s;
    return talkPath(u"/v1/utterance"_s, {{u"hint_origin"_s, hint->origin}, {u"hint_thread"_s, hint->thread}});
}

// A refused utterance (any status but 200): the refusals that throw; the rest prove nothing.
void throwUtteranceRefusal(int status, const DeliveryEnvelope& envelope, const MacDeliveryKey& key)
{
    const std::optional<QString> code = envelope.replyCode();
    if (status == 503 && isSpeechUnavailableCode(code))
        throw HubError::speechRecognitionUnavailable(std::nullopt);
    if (isRejectedUtteranceStatus(status) && code)
        throw replyHttpError(status, code);
    const std::optional<MacDeliveryReceipt>& receipt = envelope.receipt;
    if (receipt && key.isNamedBy(receipt->keySha256) && receipt->outcome == MacDeliveryReceipt::Outcome::refused)
        receipt->captureOutcome(std::nullopt, std::nullopt);  // throws the refusal of a valid receipt
}

// A receipt inside a 200 reply must be this upload's, first-hand, and agree with the verdict.
bool receiptBacksSuggestion(const DeliveryEnvelope& envelope, const Suggestion& suggestion, const MacDeliveryKey& key)
{
    const MacDeliveryReceipt& receipt = *envelope.receipt;
    if (!key.isNamedBy(receipt.keySha256) || !envelope.replayed)
        return false;
    if (suggestion.verdict == "card_answered"_L1) {
        return suggestion.card && suggestion.index
            && receipt.captureOutcome(suggestion.card, suggestion.index) == MacCaptureOutcome::settled();
    }
    return receipt.captureOutcome(std::nullopt, std::nullopt) == MacCaptureOutcome::responseUnavailable();
}

// A routed verdict: a playback command, or the completed suggestion.
QCoro::Task<MacCaptureOutcome> routedOutcome(HubClient client, QByteArray body, Suggestion suggestion,
                                             std::optional<bool> autoSend, CancelToken token)
{
    if (suggestion.verdict == "speech_command"_L1) {
        const std::optional<MacSpeechReply> reply = replyRecord<MacSpeechReply>(body);
        const std::optional<MacSpeechCommand> command = reply ? reply->speechCommand() : std::nullopt;
        co_return command ? MacCaptureOutcome::speech(*command) : MacCaptureOutcome::unknown();
    }
    std::optional<Suggestion> prepared =
        co_await HubCaptureCalls::prepareSuggestion(client, std::move(suggestion), autoSend, token);
    co_return prepared ? MacCaptureOutcome::routed(std::move(*prepared)) : MacCaptureOutcome::unknown();
}

// The question a risky card retry holds for confirmation, read from its card; none when the card
// cannot be read or cannot take this answer.
QCoro::Task<std::optional<HeldCardAnswer>> heldAnswerFromCard(HubClient client, QString card, qint64 index)
{
    HubHttpRequest request = client.makeRequest("GET", u"/v1/cards/"_s + card);
    const TalkRead read = co_await readTalkReply(client, std::move(request), TalkReplyLimit::Card, false);
    if (!read.reply)
        co_return std::nullopt;
    if (read.reply->status == 401)
        throw MacPairingRejectedDuringRecovery();
    if (read.reply->status != 200)
        co_return std::nullopt;
    try {
        co_return HeldCardAnswer::fromDetail(read.reply->body, card, index, client.pairing());
    } catch (const HubError&) {
    } catch (const DecodeError&) {
    }
    co_return std::nullopt;
}

// With the hub's auto-send policy known but not stated for this suggestion, it is held for review
// and its tripwire worked out here.
void holdForReview(Suggestion& suggestion)
{
    const std::optional<QString>& verification = suggestion.verification;
    const bool verified = !verification || *verification == "off"_L1 || *verification == "pass"_L1;
    suggestion.tripwireRisky = !verified || looksLikeShellCommand(suggestion.message)
                            || looksLikeShellCommand(suggestion.transcript) || suggestion.reportedTripwire == true;
    suggestion.autoSendVoice = false;
    suggestion.risky = true;
}

}  // namespace

std::variant<MacCaptureOutcome, Suggestion> HubCaptureCalls::judgedUtteranceReply(const BoundedReply& reply,
                                                                                 const MacDeliveryKey& key,
                                                                                 bool receiptsAdvertised)
{
    if (reply.status == 401)
        throw HubError::unauthorized();
    const std::optional<DeliveryEnvelope> envelope = replyRecord<DeliveryEnvelope>(reply.body);
    if (!envelope)
        return MacCaptureOutcome::unknown();
    checkDeliveryRefusal(reply.status, envelope->replyCode());
    if (reply.status != 200) {
        throwUtteranceRefusal(reply.status, *envelope, key);
        return MacCaptureOutcome::unknown();
    }
    std::optional<Suggestion> suggestion = replyRecord<Suggestion>(reply.body);
    if (!suggestion || envelope->replayed == true)
        return MacCaptureOutcome::unknown();
    const bool proven = envelope->receipt ? receiptBacksSuggestion(*envelope, *suggestion, key)
                                          : !envelope->replayed && !receiptsAdvertised;
    if (!proven)
        return MacCaptureOutcome::unknown();
    if (suggestion->verdict == "card_answered"_L1)
        return namesCardAnswer(*suggestion) ? MacCaptureOutcome::settled() : MacCaptureOutcome::unknown();
    return std::move(*suggestion);
}

QCoro::Task<MacCaptureOutcome> HubCaptureCalls::sendUtterance(HubClient client, QByteArray clip,
                                                              std::shared_ptr<MacDeliveryKey> key,
                                                              bool receiptsAdvertised, std::optional<bool> autoSend,
                                                              std::optional<ThreadRef> hint, CancelToken token)
{
    HubHttpRequest request = client.makeRequest("POST", utterancePath(hint));
    setAudioBody(request, std::move(clip));
    setDeliveryKey(request, *key);
    token.throwIfCancelled();
    key->markUploadStarted();
    const TalkRead read = co_await readTalkReply(client, std::move(request), TalkReplyLimit::Utterance, true);
    if (!read.reply) {
        if (read.isUnreadable())
            co_return MacCaptureOutcome::unknown();
        token.throwIfCancelled();
        co_return co_await recoverOutcome(client, key, receiptsAdvertised, token);
    }
    std::variant<MacCaptureOutcome, Suggestion> judged = judgedUtteranceReply(*read.reply, *key, receiptsAdvertised);
    if (auto* outcome = std::get_if<MacCaptureOutcome>(&judged))
        co_return std::move(*outcome);
    token.throwIfCancelled();
    co_return co_await routedOutcome(client, read.reply->body, std::get<Suggestion>(std::move(judged)), autoSend,
                                     token);
}

QCoro::Task<MacCaptureOutcome> HubCaptureCalls::route(HubClient client, QString transcript, bool uncertain,
                                                      std::optional<QString> language, std::optional<bool> autoSend,
                                                      std::optional<ThreadRef> hint, CancelToken token)
{
    const QString text = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(transcript));
    if (text.isEmpty())
        co_return MacCaptureOutcome::unknown();
    JsonWriter body;
    body.put("text", text).put("via", u"voice"_s).put("uncertain", uncertain);
    if (language && !language->isEmpty())
        body.put("language", *language);
    if (hint)
        body.put("hint_origin", hint->origin).put("hint_thread", hint->thread);
    HubHttpRequest request = client.makeRequest("POST", u"/v1/route"_s, body.object());
    const TalkRead read = co_await readTalkReply(client, std::move(request), TalkReplyLimit::Route, true);
    const BoundedReply& reply = read.replyOrThrow();
    if (reply.status == 200) {
        std::optional<Suggestion> suggestion = replyRecord<Suggestion>(reply.body);
        if (!suggestion)
            co_return MacCaptureOutcome::unknown();
        co_return co_await routedOutcome(client, reply.body, std::move(*suggestion), autoSend, token);
    }
    if (reply.status == 401)
        throw HubError::unauthorized();
    const std::optional<DeliveryEnvelope> envelope = replyRecord<DeliveryEnvelope>(reply.body);
    const std::optional<QString> code = envelope ? envelope->replyCode() : std::nullopt;
    if (reply.status == 409 && code == u"verification_required"_s)
        throw MacVoiceRouteError();
    throw replyHttpError(reply.status, code);
}

QCoro::Task<MacCaptureOutcome> HubCaptureCalls::recoverOutcome(HubClient client, std::shared_ptr<MacDeliveryKey> key,
                                                               bool receiptsAdvertised, CancelToken token)
{
    if (!receiptsAdvertised)
        co_return MacCaptureOutcome::unknown();
    const std::optional<MacCaptureOutcome> found =
        co_await HubReceiptLookups::lookUpCaptureReceipt(std::move(client), std::move(key), std::move(token));
    co_return found.value_or(MacCaptureOutcome::unknown());
}

QCoro::Task<std::optional<Suggestion>> HubCaptureCalls::prepareSuggestion(HubClient client, Suggestion suggestion,
                                                                          std::optional<bool> autoSend,
                                                                          CancelToken token)
{
    const QString verdict = suggestion.verdict;
    if (!isRoutableVerdict(verdict) && !isOtherVerdict(verdict) && !suggestion.rejectedSpeaker)
        co_return std::nullopt;
    if (isRoutableVerdict(verdict) && autoSend && !suggestion.autoSendVoice)
        holdForReview(suggestion);
    if (verdict == "card_answered"_L1 && !namesCardAnswer(suggestion))
        co_return std::nullopt;
    const bool retryHeld = verdict == "card_retry"_L1 && suggestion.risky && !suggestion.rejectedSpeaker
                        && suggestion.card && suggestion.index;
    if (retryHeld) {
        if (!namesCardAnswer(suggestion))
            co_return std::nullopt;
        suggestion.heldAnswer = co_await heldAnswerFromCard(client, *suggestion.card, *suggestion.index);
        if (!suggestion.heldAnswer)
            co_return std::nullopt;
    }
    token.throwIfCancelled();
    co_return suggestion;
}
