#include "hub/HubReads.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "hub/QueryEncoding.h"

using namespace Qt::StringLiterals;

namespace {

// A 401 is a refused token; any status but 200 (and those the caller lets through) a plain failure.
void checkStatus(int status)
{
    if (status == 401)
        throw HubError::unauthorized();
    if (status != 200)
        throw HubError::http(status, QString());
}

}  // namespace

QCoro::Task<HubState> HubReads::fetchState(HubClient client, QString path, CancelToken token)
{
    const BoundedReply reply =
        co_await client.fetchBounded(client.makeRequest("GET", path), StateLimit, false, token);
    checkStatus(reply.status);
    co_return HubState::decode(JsonReader::parse(reply.body, "HubState"));
}

QCoro::Task<std::optional<MacSTTHints>> HubReads::sttHints(HubClient client, CancelToken token)
{
    const BoundedReply reply =
        co_await client.fetchBounded(client.makeRequest("GET", u"/v1/stt-hints"_s), STTHintsLimit, false, token);
    if (reply.status == 404 || reply.status == 405)
        co_return std::nullopt;
    checkStatus(reply.status);
    co_return MacSTTHints::decode(JsonReader::parse(reply.body, "MacSTTHints"));
}

QCoro::Task<QList<SessionCard>> HubReads::sessions(HubClient client, CancelToken token)
{
    const QByteArray body = co_await client.send(client.makeRequest("GET", u"/v1/sessions"_s), false, token);
    co_return SessionCard::decodeList(JsonReader::parse(body, "SessionList"));
}

QCoro::Task<Catalog> HubReads::catalog(HubClient client, QString origin, CancelToken token)
{
    const QString path = u"/v1/machines/"_s + percentEncodedQueryValue(origin).value_or(origin) + u"/catalog"_s;
    const QByteArray body = co_await client.send(client.makeRequest("GET", path), false, token);
    co_return Catalog::decode(JsonReader::parse(body, "Catalog"));
}
