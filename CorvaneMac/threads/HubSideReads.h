#pragma once

#include "hub/HubClient.h"
#include "hub/InboxThread.h"
#include "hub/Z5Detail.h"
#include "hub/Z5Questions.h"
#include "platform/CancelToken.h"
#include "threads/MacApprovalRequest.h"
#include "threads/MacThreadRichCard.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The hub reads around the threads: a Z5 thread's detail and questions, the cards agents posted
// into a thread, one card's detail, the tool approvals and the inbox. Each is a GET built by the
// client's builder and sent by its sender as an ordinary request with a reply limit of its own;
// their failures, and a body without the record's shape (DecodeError), pass through unchanged.
// Nothing is retried.
class HubSideReads final {
public:
    // "/v1/z5/detail" for the thread; a JSON null is no detail.
    static QCoro::Task<std::optional<Z5Detail>> z5Detail(HubClient client, QString origin, QString thread,
                                                          CancelToken token = {});
    // "/v1/z5/questions" for the thread; a JSON null is no record.
    static QCoro::Task<std::optional<Z5Questions>> z5Questions(HubClient client, QString origin, QString thread,
                                                                CancelToken token = {});
    // "/v1/cards?" and the query (already encoded): the card listing as JSON, read as it is.
    static QCoro::Task<QJsonValue> cardListing(HubClient client, QString query, CancelToken token = {});
    // "/v1/cards" of the thread, deadlines judged against `now`. A value that cannot be encoded
    // throws HubError (badResponse) and nothing is sent.
    static QCoro::Task<MacThreadRichCards> richCards(HubClient client, QString origin, QString thread, QDateTime now,
                                                     CancelToken token = {});
    // "/v1/cards/<id>", its body as sent. An id that is not a card id throws HubError badResponse
    // and nothing is sent.
    static QCoro::Task<QByteArray> card(HubClient client, QString id, CancelToken token = {});
    // "/v1/approvals".
    static QCoro::Task<MacApprovalList> approvals(HubClient client, CancelToken token = {});
    // "/v1/inbox": the hub's projects with the threads that may need the user.
    static QCoro::Task<QList<InboxProject>> inbox(HubClient client, CancelToken token = {});
};
