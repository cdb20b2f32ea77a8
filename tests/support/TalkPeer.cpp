/*
 * Answers a hub's talk endpoints with made-up but consistent JSON. Utterances, tells and thread
 * starts share one delivery path, which looks up the request's key, runs the handler's lambda only
 * for a new key, and stores the receipt and the whole answer for later lookups and replays.
 * Handlers check their input before entering that path, so a request refused there uses up no key.
 * Most routes capture the peer itself, so it must exist for as long as the hub may serve them.
 */
#include "support/TalkPeer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString digestOf(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> deliveryKey(const HubRequest& request)
{
    // An absent header and an empty one both count as no key, so a blank key never becomes a map
    // entry that unrelated requests would share.
    const std::optional<QByteArray> key = request.header("idempotency-key");
    if (!key || key->isEmpty())
        return std::nullopt;
    return QString::fromLatin1(*key);
}

QJsonObject bodyOf(const HubRequest& request)
{
    // A body that is not a JSON object yields an empty one, so handlers see missing fields and not
    // a parse error.
    return QJsonDocument::fromJson(request.body).object();
}

QString text(const QJsonObject& object, const char* key)
{
    // A missing value or one that is not a string gives an empty string, so a number under "text"
    // is refused like no text at all.
    return object.value(QLatin1StringView(key)).toString();
}

}  // namespace

TalkPeer::TalkPeer(TestHub& hub, QJsonArray sessions, std::function<bool(const HubRequest&)> authorised)
    : m_sessions(std::move(sessions))
{
    const auto serve = [&](const QByteArray& method, const QString& path, bool prefix,
                           std::function<HubReply(const HubRequest&)> answer) {
        // Two routes are registered, and the hub tries the newest first. Authorised requests reach
        // the guarded one; those its predicate rejects fall through to the plain 401. In the
        // opposite order the 401 would answer everything.
        const HubReply refusal = HubReply::error(401, u"unauthorized"_s, u"wrong or missing token"_s);
        (prefix ? hub.onPrefix(method, path) : hub.on(method, path)).reply(refusal);
        (prefix ? hub.onPrefix(method, path) : hub.on(method, path)).when(authorised).answer(std::move(answer));
    };
    serve("POST", u"/v1/utterance"_s, false, [this](const HubRequest& request) { return utterance(request); });
    serve("POST", u"/v1/route"_s, false, [this](const HubRequest& request) { return route(request); });
    serve("POST", u"/v1/tell"_s, false, [this](const HubRequest& request) { return tell(request); });
    serve("POST", u"/v1/threads"_s, false, [this](const HubRequest& request) { return startThread(request); });
    serve("GET", u"/v1/delivery-receipts/"_s, true, [this](const HubRequest& request) { return receipt(request); });
    serve("GET", u"/v1/stt-hints"_s, false, [this](const HubRequest&) { return sttHints(); });
    serve("POST", u"/v1/listening"_s, false, &TalkPeer::listening);
}

QString TalkPeer::captureMessage(const QByteArray& wav)
{
    // The first 12 bytes are the RIFF tag, a length that is ignored here, and the WAVE tag.
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    const auto word = [&](qsizetype at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto doubleWord = [&](qsizetype at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    int bytesPerSecond = 0;
    // Walks the chunks, each an 8-byte header of id and size followed by its data. The condition
    // keeps both header fields within the bytes.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = doubleWord(at + 4);
        // Counted from the chunk's start, the byte rate is at 16 and the bits per sample at 22,
        // hence the 24 bytes needed. Any other sample width leaves the rate at 0, so the data
        // chunk is passed over and the result is empty.
        if (id == "fmt " && size >= 16 && at + 24 <= wav.size() && word(at + 22) == 16)
            bytesPerSecond = int(doubleWord(at + 16));
        if (id == "data" && bytesPerSecond > 0) {
            // The declared size may exceed what was uploaded, so the bytes present cap it. At
            // 32000 bytes per second, 48000 bytes read as 1.5 seconds.
            const qsizetype bytes = std::min(size, wav.size() - at - 8);
            return u"A voice message of %1 seconds"_s.arg(double(bytes) / bytesPerSecond, 0, 'f', 1);
        }
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size % 2);
    }
    return {};
}

HubReply TalkPeer::utterance(const HubRequest& request)
{
    const QString message = captureMessage(request.body);
    if (message.isEmpty())
        return HubReply::error(415, u"unsupported_media_type"_s, u"the capture must be a 16-bit WAV file"_s);
    // The lambda runs before deliver() returns, so it may capture locals by reference. Its outcome
    // is "review" because a capture only yields a suggestion and reaches no session.
    return deliver(request, [&](const QString& key) {
        QJsonObject reply = suggestion(message, request.queryItem(u"hint_origin"), request.queryItem(u"hint_thread"));
        reply.insert(u"receipt"_s, receiptOf("review", "utterance", key));
        return Answer{200, reply};
    });
}

HubReply TalkPeer::route(const HubRequest& request) const
{
    const QJsonObject body = bodyOf(request);
    const QString said = text(body, "text").trimmed();
    if (said.isEmpty())
        return HubReply::error(400, u"empty_text"_s, u"nothing to route"_s);
    // Both hints stay unset unless the origin is given. This call needs no key and leaves no
    // receipt, so repeating it simply computes the suggestion again.
    std::optional<QString> origin;
    std::optional<QString> thread;
    if (body.contains(u"hint_origin"_s)) {
        origin = text(body, "hint_origin");
        thread = text(body, "hint_thread");
    }
    return HubReply::json(suggestion(said, origin, thread));
}

HubReply TalkPeer::tell(const HubRequest& request)
{
    const QJsonObject body = bodyOf(request);
    const QString origin = text(body, "origin");
    const QString thread = text(body, "thread");
    if (text(body, "text").trimmed().isEmpty())
        return HubReply::error(400, u"empty_text"_s, u"nothing to tell"_s);
    return deliver(request, [&](const QString& key) {
        QJsonObject receipt = receiptOf("delivered", "tell", key);
        receipt.insert(u"origin"_s, origin);
        receipt.insert(u"thread"_s, thread);
        // An unknown target overwrites the "delivered" outcome but is still stored under its key,
        // so a repeat gets the same 404, replayed. The delivery counter does not move.
        if (!session(origin, thread)) {
            receipt.insert(u"outcome"_s, u"refused"_s);
            receipt.insert(u"code"_s, u"unknown_session"_s);
            return Answer{404, QJsonObject{{u"code"_s, u"unknown_session"_s}, {u"receipt"_s, receipt}}};
        }
        // Tells and thread starts share the counter: a tell followed by a start gives
        // dev-message-1 and dev-thread-2.
        const QString id = u"dev-message-%1"_s.arg(++m_deliveries);
        receipt.insert(u"deliveryId"_s, id);
        return Answer{200, QJsonObject{{u"id"_s, id},
                                       {u"status"_s, u"delivered"_s},
                                       {u"target"_s, QJsonObject{{u"origin"_s, origin}, {u"thread"_s, thread}}},
                                       {u"receipt"_s, receipt}}};
    });
}

HubReply TalkPeer::startThread(const HubRequest& request)
{
    const QString origin = text(bodyOf(request), "origin");
    if (origin.isEmpty())
        return HubReply::error(400, u"missing_origin"_s, u"which machine?"_s);
    return deliver(request, [&](const QString& key) {
        QJsonObject receipt = receiptOf("delivered", "start", key);
        receipt.insert(u"origin"_s, origin);
        receipt.insert(u"thread"_s, u"dev-thread-%1"_s.arg(++m_deliveries));
        return Answer{200, QJsonObject{{u"receipt"_s, receipt}}};
    });
}

HubReply TalkPeer::receipt(const HubRequest& request) const
{
    // The rest of the path is the key itself, not its digest.
    const QString key = request.path.mid(QStringView(u"/v1/delivery-receipts/").size());
    const auto found = m_receipts.constFind(key);
    if (found == m_receipts.constEnd())
        return HubReply::error(404, u"not_found"_s, u"no receipt for that key"_s);
    return HubReply::json(*found);
}

HubReply TalkPeer::sttHints() const
{
    QJsonArray names;
    for (const QJsonValue& card : m_sessions)
        names.append(card[u"label"_s]);
    return HubReply::json(QJsonObject{{u"names"_s, names},
                                      {u"heard_as"_s, QJsonObject()},
                                      {u"language"_s, u"en"_s},
                                      {u"verification_enabled"_s, false}});
}

HubReply TalkPeer::listening(const HubRequest& request)
{
    // Only a JSON boolean passes; a missing value, 1 or "true" gets 400.
    const QJsonValue on = bodyOf(request).value(u"on"_s);
    if (!on.isBool())
        return HubReply::error(400, u"bad_request"_s, u"on must be true or false"_s);
    return HubReply::json(QJsonObject{{u"ok"_s, true}, {u"holding"_s, on.toBool()}});
}

QJsonObject TalkPeer::receiptOf(const char* outcome, const char* route, const QString& key)
{
    return QJsonObject{{u"outcome"_s, QLatin1StringView(outcome)},
                       {u"route"_s, QLatin1StringView(route)},
                       {u"at"_s, now()},
                       {u"keySha256"_s, digestOf(key)}};
}

HubReply TalkPeer::deliver(const HubRequest& request, const std::function<Answer(const QString& key)>& first)
{
    const std::optional<QString> key = deliveryKey(request);
    if (!key)
        return HubReply::error(400, u"missing_idempotency_key"_s, u"a delivery needs an Idempotency-Key"_s);
    // The key alone decides a replay. Neither the body nor the route is compared, so a key first
    // used for an utterance returns that answer to a tell as well.
    if (const auto answered = m_answers.constFind(*key); answered != m_answers.constEnd()) {
        // The mark goes on a copy, so the stored answer stays as first given.
        QJsonObject again = answered->body;
        again.insert(u"replayed"_s, true);
        return HubReply::json(again, answered->status);
    }
    Answer answer = first(*key);
    answer.body.insert(u"replayed"_s, false);
    // The receipt is taken from the answer's body, so `first` must put it under "receipt";
    // otherwise an empty object is kept for the key.
    m_receipts.insert(*key, answer.body.value(u"receipt"_s).toObject());
    m_answers.insert(*key, answer);
    return HubReply::json(answer.body, answer.status);
}

QJsonObject TalkPeer::suggestion(const QString& message, const std::optional<QString>& origin,
                                 const std::optional<QString>& thread) const
{
    // A hint counts only when both parts are given and a card matches them; otherwise the first
    // card is the recipient. With no sessions the verdict is "none", the candidates are empty and
    // no address is added.
    std::optional<QJsonObject> recipient = origin && thread ? session(*origin, *thread) : std::nullopt;
    if (!recipient && !m_sessions.isEmpty())
        recipient = m_sessions.first().toObject();
    QJsonObject reply{{u"transcript"_s, message},
                      {u"message"_s, message},
                      {u"verdict"_s, recipient ? u"send"_s : u"none"_s},
                      {u"risky"_s, false},
                      {u"tripwire_risky"_s, false},
                      {u"auto_send_voice"_s, true},
                      {u"sessions"_s, m_sessions},
                      {u"candidates"_s, recipient ? QJsonArray{*recipient} : QJsonArray()}};
    if (recipient)
        reply.insert(u"address"_s, recipient->value(u"label"_s));
    return reply;
}

std::optional<QJsonObject> TalkPeer::session(const QString& origin, const QString& thread) const
{
    for (const QJsonValue& card : m_sessions) {
        if (card[u"origin"_s] == origin && card[u"thread"_s] == thread)
            return card.toObject();
    }
    return std::nullopt;
}
