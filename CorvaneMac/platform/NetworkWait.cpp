#include "platform/NetworkWait.h"

#include "platform/SignalWait.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>

QCoro::Task<> awaitReply(QNetworkReply* reply, CancelToken token)
{
    const QPointer<QNetworkReply> guard(reply);
    if (reply && reply->isFinished())
        co_return;
    const SignalWait::End end = co_await SignalWait(reply, &QNetworkReply::finished, token);
    if (end == SignalWait::End::Emitted)
        co_return;
    if (guard)
        abortRunning(*guard);
    throw CancellationError();
}

void abortRunning(QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool challenged = status == 401 || status == 407;  // nobody answers a challenge here
    if (!reply.isRunning() || reply.error() != QNetworkReply::NoError || challenged)
        return;
    reply.abort();
    // What Qt's network thread had already posted to the reply (its connection's own break, say)
    // would report a second error on an aborted reply.
    QCoreApplication::removePostedEvents(&reply, QEvent::MetaCall);
}
