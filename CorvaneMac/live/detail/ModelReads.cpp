#include "live/detail/ModelReads.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"

namespace ModelReads {

namespace {

QCoro::Task<QByteArray> fetchOk(HubClient client, QString path, CancelToken token)
{
    const BoundedReply reply = co_await client.fetchBounded(client.makeRequest("GET", path), ReplyLimit, false, token);
    if (reply.status == 401)
        throw HubError::unauthorized();
    if (reply.status != 200)
        throw HubError::http(reply.status, QString());
    QByteArray body = reply.body;
    co_return body;
}

}  // namespace

QCoro::Task<MacVoiceCatalog> fetchVoiceCatalog(HubClient client, QString path, CancelToken token)
{
    const QByteArray body = co_await fetchOk(std::move(client), std::move(path), std::move(token));
    co_return MacVoiceCatalog::decode(JsonReader::parse(body, "MacVoiceCatalog"));
}

QCoro::Task<VoiceprintStatus> fetchVoiceprintStatus(HubClient client, QString path, CancelToken token)
{
    const QByteArray body = co_await fetchOk(std::move(client), std::move(path), std::move(token));
    co_return VoiceprintStatus::decode(JsonReader::parse(body, "VoiceprintStatus"));
}

QCoro::Task<QByteArray> fetchRaw(HubClient client, QString path, CancelToken token)
{
    const HubHttpRequest request = client.makeRequest("GET", path);
    QByteArray body = co_await client.send(request, false, token, RawListLimit);
    co_return body;
}

}  // namespace ModelReads
