#include "hub/HubThreadCalls.h"

#include "hub/DeliveryEnvelope.h"
#include "hub/DisplayText.h"
#include "hub/HubReceiptLookups.h"
#include "hub/MacDeliveryKey.h"
#include "hub/StartedThread.h"
#include "hub/TalkRequests.h"
#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

namespace {

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

MacStartedThread startedFrom(const StartedThread& reply)
{
    return {reply.origin, reply.thread, reply.session};
}

MacThreadDictationResult dictationResult(const WireReply& reply)
{
    const QString verification = reply.verification.value_or(u"off"_s);
    if (verification == "reject"_L1)
        throw HubError::http(403, u"rejected_speaker"_s);
    if (verification != "off"_L1 && verification != "pass"_L1 && verification != "borderline"_L1)
        throw HubError::badResponse();
    MacThreadDictationResult result;
    result.origin = reply.origin;
    result.thread = reply.thread;
    result.transcript = trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(reply.transcript));
    result.language = reply.language;
    result.verification = verification;
    result.uncertain = reply.uncertain == true;
    result.tripwireRisky = reply.tripwireRisky == true || looksLikeShellCommand(result.transcript)
                        || verification == "borderline"_L1;
    result.risky = reply.risky == true || result.tripwireRisky;
    result.autoSendVoice = reply.autoSendVoice;
    result.cooldownSeconds = reply.cooldownSeconds;
    return result;
}

// Built outside the coroutine: its initializer lists stay out of the coroutine frame.
QString dictationPath(const ThreadRef& target, const std::optional<QString>& language)
{
    QueryItems query{{u"origin"_s, target.origin}, {u"thread"_s, target.thread}};
    if (language && !language->isEmpty())
        query.append({u"language"_s, *language});
    return talkPath(u"/v1/thread/dictate"_s, query);
}

}  // namespace

QCoro::Task<MacStartedThread> HubThreadCalls::startThread(HubClient client, QJsonObject body,
                                                          std::shared_ptr<MacDeliveryKey> key,
                                                          bool receiptsAdvertised, CancelToken token)
{
    // A JSON object keeps its keys sorted, so the body goes out with sorted keys as it is.
    HubHttpRequest request = client.makeRequest("POST", u"/v1/threads"_s, body);
    setDeliveryKey(request, *key);
    const TalkRead read = co_await readTalkReply(client, std::move(request), TalkReplyLimit::ThreadStart, true);
    if (read.reply) {
        token.throwIfCancelled();
        co_return startedThread(read.reply->body, read.reply->status, *key);
    }
    if (!read.isUnreadable())
        token.throwIfCancelled();
    const std::optional<MacStartedThread> found =
        co_await HubReceiptLookups::lookUpStartReceipt(client, key, receiptsAdvertised, token);
    if (!found)
        throw MacStartError(MacStartError::Kind::uncertain);
    co_return *found;
}

MacStartedThread HubThreadCalls::startedThread(const QByteArray& body, int status, const MacDeliveryKey& key)
{
    if (status == 401)
        throw HubError::unauthorized();
    std::optional<StartedThread> direct;
    if (isSuccess(status)) {
        direct = replyRecord<StartedThread>(body);
        if (direct && direct->receipt)
            return startedFrom(*direct);
    }
    const std::optional<DeliveryEnvelope> envelope = replyRecord<DeliveryEnvelope>(body);
    if (!envelope)
        throw MacStartError(MacStartError::Kind::uncertain);
    const std::optional<QString> code = envelope->replyCode();
    checkDeliveryRefusal(status, code);
    const std::optional<MacDeliveryReceipt>& receipt = envelope->receipt;
    if (status == 403 && code == u"forbidden"_s && !receipt)
        throw HubError::http(403, QString());
    if (status == 409 && code == u"confirmation_required"_s)
        throw MacStartError(MacStartError::Kind::confirmationRequired);
    if (status == 409 && code == u"stale_catalog"_s)
        throw MacStartError(MacStartError::Kind::staleCatalog);
    if (receipt) {
        const std::optional<MacStartedThread> proven =
            key.isNamedBy(receipt->keySha256) ? receipt->startedThread() : std::nullopt;
        if (!proven)
            throw MacStartError(MacStartError::Kind::uncertain);
        return *proven;
    }
    if (!isSuccess(status))
        throw replyHttpError(status, code);
    if (!direct)
        throw MacStartError(MacStartError::Kind::uncertain);
    return startedFrom(*direct);
}

QCoro::Task<MacThreadDictationResult> HubThreadCalls::dictate(HubClient client, QByteArray clip, ThreadRef target,
                                                              std::optional<QString> language,
                                                              std::shared_ptr<MacDeliveryKey> captureKey)
{
    HubHttpRequest request = client.makeRequest("POST", dictationPath(target, language));
    setAudioBody(request, std::move(clip));
    setDeliveryKey(request, *captureKey, "X-Corvane-Capture");
    const TalkRead read = co_await readTalkReply(client, std::move(request), TalkReplyLimit::Dictation, true);
    const BoundedReply& reply = read.replyOrThrow();
    if (reply.status == 200) {
        const WireReply wire = WireReply::decode(JsonReader::parse(reply.body, "WireReply"));
        if (wire.origin != target.origin || wire.thread != target.thread)
            throw HubError::badResponse();
        co_return dictationResult(wire);
    }
    if (reply.status == 401)
        throw HubError::unauthorized();
    const std::optional<DeliveryEnvelope> envelope = replyRecord<DeliveryEnvelope>(reply.body);
    const std::optional<QString> code = envelope ? envelope->replyCode() : std::nullopt;
    if (reply.status == 503 && isSpeechUnavailableCode(code))
        throw HubError::speechRecognitionUnavailable(std::nullopt);
    throw replyHttpError(reply.status, code);
}
