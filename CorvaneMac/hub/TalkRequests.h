#pragma once

#include "hub/BoundedReader.h"
#include "hub/HubClient.h"
#include "hub/HubError.h"
#include "hub/JsonReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

class MacDeliveryKey;

// What the talk calls share: how their requests are built and their replies read. Each call maps
// the reply's status itself; these are its building blocks.

// The most each talk reply may hold, in bytes.
namespace TalkReplyLimit {
inline constexpr qint64 Utterance = 262'144;
inline constexpr qint64 Route = 262'144;
inline constexpr qint64 Tell = 32'768;
inline constexpr qint64 CardAnswer = 32'768;
inline constexpr qint64 Dictation = 131'072;
inline constexpr qint64 ThreadStart = 32'768;
inline constexpr qint64 ThreadPhotos = 32'768;
inline constexpr qint64 Receipt = 16'384;
inline constexpr qint64 Card = 131'072;
}  // namespace TalkReplyLimit

using QueryItems = QList<std::pair<QString, QString>>;

// The path followed by its query items in the order given, each value percent-encoded, so a "+"
// in a value reaches the hub as "%2B". A value that cannot be encoded throws HubError
// (badResponse) and nothing is sent.
QString talkPath(const QString& path, const QueryItems& query);

// The clip as the request's body, typed "audio/wav" when it looks like WAV, else "audio/mp4".
void setAudioBody(HubHttpRequest& request, QByteArray clip);
// The delivery key's value in the header that carries it ("Idempotency-Key" for deliveries).
void setDeliveryKey(HubHttpRequest& request, const MacDeliveryKey& key, const QByteArray& header = "Idempotency-Key");

// How the read of a talk reply ended: the reply, or the failure that lost it.
struct TalkRead {
    std::optional<BoundedReply> reply;
    std::exception_ptr failure;

    // The hub answered, but not readably (not HTTP, not typed as JSON, or over the limit):
    // HubError badResponse. Other failures (time-outs, lost connections) left no answer at all.
    bool isUnreadable() const;
    // The reply, or the failure rethrown unchanged.
    const BoundedReply& replyOrThrow() const;
};

// Sends a talk request and reads its reply through the bounded reader; never throws. The calls
// test their task's cancellation at fixed points of their own; the read itself runs to the
// reply's end (or the session's limits), so a reply the hub sent is never cut off halfway.
// Redirects come back as the 3xx reply and are never followed.
QCoro::Task<TalkRead> readTalkReply(HubClient client, HubHttpRequest request, qint64 limit, bool isLong);

// The record a reply body holds, or none when the body does not decode as it.
template<class T>
std::optional<T> replyRecord(const QByteArray& body)
{
    try {
        return T::decode(JsonReader::parse(body, "TalkReply"));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// The HTTP error of a refused reply: its status and the hub's code, cleaned and cut to 256
// characters (the empty text without a code).
HubError replyHttpError(int status, const std::optional<QString>& code);

// "missing_dependency", "stt_model_unavailable" or "speech-to-text is not installed": the hub
// cannot recognise speech.
bool isSpeechUnavailableCode(const std::optional<QString>& code);
