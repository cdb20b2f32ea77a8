#pragma once

#include "hub/Catalog.h"
#include "hub/HubClient.h"
#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "hub/ThreadReply.h"
#include "hub/ThreadsPage.h"
#include "platform/CancelToken.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The hub reads of machines, catalogs, sessions and threads, and the Z5 relay calls. A read is a
// GET built by the client's builder and sent by its sender, each with a reply limit of its own
// (1 MiB for machines, a catalog and Z5 replies, 4 MiB for sessions and a threads page, 16 MiB for
// a thread's messages); a failure of either passes through
// unchanged, and a body that does not have the record's shape throws the reader's DecodeError (it
// is not turned into a HubError). Values that go into a path or a query are percent-encoded;
// a value that cannot be encoded (text that is not valid Unicode) throws HubError (badResponse)
// and nothing is sent. Nothing is retried.
class HubRecordReads final {
public:
    // The machines the hub knows, in the hub's order.
    static QCoro::Task<QList<MachineInfo>> machines(HubClient client, CancelToken token = {});
    // What one machine offers.
    static QCoro::Task<Catalog> catalog(HubClient client, QString origin, CancelToken token = {});
    // The hub's session cards.
    static QCoro::Task<QList<SessionCard>> sessions(HubClient client, CancelToken token = {});
    // One page of a machine's thread history; archived is the filter ("active", "archived" or
    // "all"), cursor the position the previous page ended at.
    static QCoro::Task<ThreadsPage> threads(HubClient client, QString origin, QString archived, int limit,
                                            std::optional<QString> cursor, CancelToken token = {});
    // The latest messages of one thread: a long read with its own 20 s time-out. turns and media
    // ask the hub for the thread's turn structure and its message content.
    static QCoro::Task<ThreadReply> thread(HubClient client, QString origin, QString thread, int limit, bool turns,
                                           bool media, CancelToken token = {});
    // The request thread() sends, as built.
    static HubHttpRequest threadRequest(const HubClient& client, const QString& origin, const QString& thread,
                                        int limit, bool turns, bool media);

    // Posts the body to "/v1/z5/<suffix>" as a long request, with the idempotency key (when given)
    // as "Idempotency-Key". Done only when the reply is {"ok": true}; "ok" false throws HubError
    // (badResponse), a reply of another shape DecodeError.
    static QCoro::Task<> postZ5(HubClient client, QString suffix, QJsonObject body, CancelToken token = {},
                                std::optional<QString> idempotencyKey = std::nullopt);
    // "/v1/z5/<suffix>?" and the query pairs in ascending key order, each value percent-encoded;
    // a value that cannot be encoded is sent empty. The "?" stands even for an empty query.
    static QString z5QueryPath(const QString& suffix, const QMap<QString, QString>& query);

    // The common read: sends the built request (long or not) and gives its body as JSON; a reply
    // over limit bytes throws HubError (badResponse).
    static QCoro::Task<QJsonValue> readJson(HubClient client, HubHttpRequest request, bool isLong, qint64 limit,
                                            CancelToken token = {});
};
