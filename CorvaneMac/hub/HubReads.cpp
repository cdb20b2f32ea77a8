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
    co_return JsonReader::decodeBody<HubState>(reply.body, "HubState");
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

