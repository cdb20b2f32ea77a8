#pragma once

#include "support/TestHub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include <functional>

// The talk calls of a believable hub, served on a TestHub: an uploaded capture is routed to the
// hinted session (else the first), a text is routed as said, a tell is delivered to a session it
// knows, a thread start starts a thread, and every delivery's reply carries the receipt whose
// digest names its delivery key, kept for lookup by that key. A delivery key used again gets the
// first answer again, marked replayed. The hub cannot transcribe: a routed capture's message says
// how long it was. Only requests that `authorised` accepts are served; the others get 401.
class TalkPeer final {
public:
    // `sessions` are session cards as the hub lists them; the first is the default recipient.
    TalkPeer(TestHub& hub, QJsonArray sessions, std::function<bool(const HubRequest&)> authorised);

    // The receipts made so far, by delivery key.
    const QMap<QString, QJsonObject>& receipts() const { return m_receipts; }

    // The routed message of a capture: its length, read from the WAV header; empty when the bytes
    // are not a WAV file of 16-bit samples.
    static QString captureMessage(const QByteArray& wav);

    struct Answer {
        int status = 200;
        QJsonObject body;
    };
    // The answer to a delivery: again, replayed, for a key used before; else `first`, whose
    // receipt is kept. A request without a key is refused.
    HubReply deliver(const HubRequest& request, const std::function<Answer(const QString& key)>& first);
    // A delivery receipt of the route with this outcome, naming the key by its digest.
    static QJsonObject receiptOf(const char* outcome, const char* route, const QString& key);

private:
    HubReply utterance(const HubRequest& request);
    HubReply route(const HubRequest& request) const;
    HubReply tell(const HubRequest& request);
    HubReply startThread(const HubRequest& request);
    HubReply receipt(const HubRequest& request) const;
    HubReply sttHints() const;
    static HubReply listening(const HubRequest& request);

    QJsonObject suggestion(const QString& message, const std::optional<QString>& origin,
                           const std::optional<QString>& thread) const;
    std::optional<QJsonObject> session(const QString& origin, const QString& thread) const;

    QJsonArray m_sessions;
    QMap<QString, QJsonObject> m_receipts;
    QMap<QString, Answer> m_answers;
    int m_deliveries = 0;
};
