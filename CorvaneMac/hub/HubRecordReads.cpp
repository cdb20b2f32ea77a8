#include "hub/HubRecordReads.h"

#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "hub/QueryEncoding.h"

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds ThreadReadTimeout = 20s;

// The most each reply may hold: generous for real records (a thread's latest messages may carry
// their media inline), far below what could exhaust memory.
constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 MachinesLimit = 1 * MiB;
constexpr qint64 CatalogLimit = 1 * MiB;
constexpr qint64 SessionsLimit = 4 * MiB;
constexpr qint64 ThreadsPageLimit = 4 * MiB;
constexpr qint64 ThreadLimit = 16 * MiB;
constexpr qint64 Z5ReplyLimit = 1 * MiB;


QCoro::Task<QJsonValue> get(HubClient client, QString path, qint64 limit, CancelToken token)
{
    HubHttpRequest request = client.makeRequest("GET", path);
    co_return co_await HubRecordReads::readJson(std::move(client), std::move(request), false, limit,
                                                std::move(token));
}

QString threadsPath(const QString& origin, const QString& archived, int limit, const std::optional<QString>& cursor)
{
    QString path = u"/v1/threads?origin="_s + requiredQueryValue(origin) + u"&archived="_s + requiredQueryValue(archived)
                 + u"&limit="_s + QString::number(limit);
    if (cursor)
        path += u"&cursor="_s + requiredQueryValue(*cursor);
    return path;
}

QString threadPath(const QString& origin, const QString& thread, int limit, bool turns, bool media)
{
    QString path = u"/v1/thread?origin="_s + requiredQueryValue(origin) + u"&thread="_s + requiredQueryValue(thread)
                 + u"&limit="_s + QString::number(limit);
    if (turns)
        path += u"&turns=1"_s;
    if (media)
        path += u"&media=1"_s;
    return path;
}

}  // namespace

QCoro::Task<QList<MachineInfo>> HubRecordReads::machines(HubClient client, CancelToken token)
{
    co_return MachineInfo::decodeList(co_await get(std::move(client), u"/v1/machines"_s, MachinesLimit, std::move(token)));
}

QCoro::Task<Catalog> HubRecordReads::catalog(HubClient client, QString origin, CancelToken token)
{
    const QString path = u"/v1/machines/"_s + requiredQueryValue(origin) + u"/catalog"_s;
    co_return Catalog::decode(co_await get(std::move(client), path, CatalogLimit, std::move(token)));
}

QCoro::Task<QList<SessionCard>> HubRecordReads::sessions(HubClient client, CancelToken token)
{
    co_return SessionCard::decodeList(co_await get(std::move(client), u"/v1/sessions"_s, SessionsLimit, std::move(token)));
}

QCoro::Task<ThreadsPage> HubRecordReads::threads(HubClient client, QString origin, QString archived, int limit,
                                                 std::optional<QString> cursor, CancelToken token)
{
    const QString path = threadsPath(origin, archived, limit, cursor);
    co_return ThreadsPage::decode(co_await get(std::move(client), path, ThreadsPageLimit, std::move(token)));
}

QCoro::Task<ThreadReply> HubRecordReads::thread(HubClient client, QString origin, QString thread, int limit,
                                                bool turns, bool media, CancelToken token)
{
    HubHttpRequest request = threadRequest(client, origin, thread, limit, turns, media);
    co_return ThreadReply::decode(
        co_await readJson(std::move(client), std::move(request), true, ThreadLimit, std::move(token)));
}

HubHttpRequest HubRecordReads::threadRequest(const HubClient& client, const QString& origin, const QString& thread,
                                             int limit, bool turns, bool media)
{
    HubHttpRequest request = client.makeRequest("GET", threadPath(origin, thread, limit, turns, media));
    request.request.setTransferTimeout(static_cast<int>(ThreadReadTimeout.count()));
    return request;
}

QCoro::Task<> HubRecordReads::postZ5(HubClient client, QString suffix, QJsonObject body, CancelToken token,
                                     std::optional<QString> idempotencyKey)
{
    HubHttpRequest request = client.makeRequest("POST", u"/v1/z5/"_s + suffix, body);
    if (idempotencyKey)
        request.request.setRawHeader("Idempotency-Key", idempotencyKey->toUtf8());
    const QJsonValue reply =
        co_await readJson(std::move(client), std::move(request), true, Z5ReplyLimit, std::move(token));
    if (!JsonReader(reply, "Z5Acknowledgement").required<bool>("ok"))
        throw HubError::badResponse();
}

QString HubRecordReads::z5QueryPath(const QString& suffix, const QMap<QString, QString>& query)
{
    QStringList pairs;
    for (auto pair = query.cbegin(); pair != query.cend(); ++pair)
        pairs.append(pair.key() + u'=' + percentEncodedQueryValue(pair.value()).value_or(QString()));
    return u"/v1/z5/"_s + suffix + u'?' + pairs.join(u'&');
}

QCoro::Task<QJsonValue> HubRecordReads::readJson(HubClient client, HubHttpRequest request, bool isLong,
                                                 qint64 limit, CancelToken token)
{
    const QByteArray body = co_await client.send(std::move(request), isLong, std::move(token), limit);
    co_return JsonReader::parse(body, "HubReply");
}
