/*
 * Reads a thread's side data from the hub with GET requests, each under its own size limit. Most
 * calls build a path, fetch JSON through a shared helper and hand it to the decoder of the result
 * type; a single card is returned as raw bytes instead. The functions are coroutines that take
 * their arguments by value, so that these outlive a suspension.
 */
#include "threads/HubSideReads.h"

#include "hub/HeldCardAnswer.h"
#include "hub/HubError.h"
#include "hub/HubRecordReads.h"
#include "hub/JsonReader.h"
#include "hub/QueryEncoding.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MiB = 1024 * 1024;
// In bytes, one limit for each kind of reply; the two listings that may hold many entries get 4
// MiB, the others 1 MiB.
constexpr qint64 Z5Limit = 1 * MiB;
constexpr qint64 CardsLimit = 4 * MiB;
constexpr qint64 CardLimit = 1 * MiB;
constexpr qint64 ApprovalsLimit = 1 * MiB;
constexpr qint64 InboxLimit = 4 * MiB;

QCoro::Task<QJsonValue> get(HubClient client, QString path, qint64 limit, CancelToken token)
{
    // The request has to be made first, as the next statement moves the client away.
    HubHttpRequest request = client.makeRequest("GET", path);
    co_return co_await HubRecordReads::readJson(std::move(client), std::move(request), false, limit,
                                                std::move(token));
}

QString z5Path(const QString& name, const QString& origin, const QString& thread)
{
    return HubRecordReads::z5QueryPath(name, {{u"origin"_s, origin}, {u"thread"_s, thread}});
}

// A Z5 record, or none when the hub answers JSON null.
template<class T>
QCoro::Task<std::optional<T>> getZ5(HubClient client, QString path, CancelToken token)
{
    HubHttpRequest request = client.makeRequest("GET", path);
    const QByteArray body = co_await client.send(std::move(request), false, std::move(token), Z5Limit);
    // The check comes before decoding, because null means that there is no record and is not an
    // error. Surrounding white space is ignored, so "null" followed by a line break counts as
    // well.
    if (body.trimmed() == "null")
        co_return std::nullopt;
    co_return T::decode(JsonReader::parse(body, "Z5Reply"));
}

}  // namespace

QCoro::Task<std::optional<Z5Detail>> HubSideReads::z5Detail(HubClient client, QString origin, QString thread,
                                                            CancelToken token)
{
    co_return co_await getZ5<Z5Detail>(std::move(client), z5Path(u"detail"_s, origin, thread), std::move(token));
}

QCoro::Task<std::optional<Z5Questions>> HubSideReads::z5Questions(HubClient client, QString origin, QString thread,
                                                                  CancelToken token)
{
    co_return co_await getZ5<Z5Questions>(std::move(client), z5Path(u"questions"_s, origin, thread),
                                          std::move(token));
}

// The query is appended as it is, so the caller must have encoded its values already.
QCoro::Task<QJsonValue> HubSideReads::cardListing(HubClient client, QString query, CancelToken token)
{
    co_return co_await get(std::move(client), u"/v1/cards?"_s + query, CardsLimit, std::move(token));
}

QCoro::Task<MacThreadRichCards> HubSideReads::richCards(HubClient client, QString origin, QString thread,
                                                        QDateTime now, CancelToken token)
{
    // The origin and the thread are encoded one by one before joining, so that a character such as
    // & inside a value cannot split the query.
    const QString query = u"origin="_s + requiredQueryValue(origin) + u"&thread="_s + requiredQueryValue(thread);
    co_return MacThreadRichCards::fromListing(co_await cardListing(std::move(client), query, std::move(token)), now);
}

QCoro::Task<QByteArray> HubSideReads::card(HubClient client, QString id, CancelToken token)
{
    // The id becomes part of the path as it stands, so an ill-formed one is turned away before a
    // request is made; the error reaches the caller when it awaits the task.
    if (!isValidCardID(id))
        throw HubError::badResponse();
    HubHttpRequest request = client.makeRequest("GET", u"/v1/cards/"_s + id);
    // The body is returned undecoded, so reading the card's contents is left to the caller.
    co_return co_await client.send(std::move(request), false, std::move(token), CardLimit);
}

QCoro::Task<MacApprovalList> HubSideReads::approvals(HubClient client, CancelToken token)
{
    co_return MacApprovalList::decode(co_await get(std::move(client), u"/v1/approvals"_s, ApprovalsLimit, std::move(token)));
}

QCoro::Task<QList<InboxProject>> HubSideReads::inbox(HubClient client, CancelToken token)
{
    co_return InboxProject::decodeList(co_await get(std::move(client), u"/v1/inbox"_s, InboxLimit, std::move(token)));
}
