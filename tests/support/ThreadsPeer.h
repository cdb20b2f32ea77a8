#pragma once

#include "support/TestHub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>

#include <functional>

class TalkPeer;

// The thread and attention calls of a believable hub, served on a TestHub with demo content a
// person can try every thread view with: three threads on the machines "laptop" and "studio" by
// two agents. "Fix the build" waits on a tool approval whose command is a shell line; "Write the
// release notes" asks a question card with three options; "Tour the markdown" holds markdown of
// every block kind, a link and an image attachment. It serves the machines, their histories, the
// open thread's reads, the inbox, approvals, cards, card detail, assets and the workspace reads,
// and takes approval answers, card answers (delivered through `talk`, with receipts), inbox
// actions and workspace actions (rename, archive …), changing its content as a hub would and
// announcing an answered approval on the event stream. A tell that `talk` delivers shows in its
// thread. Only requests that `authorised` accepts are served.
class ThreadsPeer final {
public:
    static constexpr const char* ApprovalId = "0123456789abcdef0123456789abcdef";
    static constexpr const char* CardId = "card_1";

    ThreadsPeer(TestHub& hub, TalkPeer& talk, std::function<bool(const HubRequest&)> authorised);

    // The session cards of the three threads, as /v1/sessions lists them; TalkPeer delivers to these.
    static QJsonArray sessionCards();

    // The machines the threads live on, as /v1/machines lists them: both online and able to start threads.
    static QJsonArray machines();

    // The markdown thread's agent message, as sent.
    static QString markdownText();

private:
    struct Thread {
        QString origin;
        QString id;
        QString title;
        QString agent;
        QString phase;
        double at = 0;
        bool archived = false;
        bool pinned = false;
        bool settled = false;
        QJsonArray messages;
    };

    Thread* find(const QString& origin, const QString& thread);
    // The thread a request body names by "origin" and "thread".
    Thread* named(const QJsonObject& body);
    HubReply threads(const HubRequest& request) const;
    HubReply thread(const HubRequest& request);
    HubReply inbox() const;
    HubReply approvals() const;
    HubReply cards(const HubRequest& request) const;
    HubReply card() const;
    HubReply answerApproval(const HubRequest& request);
    HubReply inboxAction(const HubRequest& request);
    HubReply workspaceAction(const HubRequest& request);
    void noteTell(const HubRequest& request);
    QJsonObject askBlock() const;

    TestHub& m_hub;
    QList<Thread> m_threads;
    bool m_approvalAnswered = false;
    bool m_cardAnswered = false;
    QSet<QByteArray> m_toldKeys;
    QObject m_context;  // ends the peer's connections with it
};
