#pragma once

#include "MacThreadModelTestPeer.h"
#include "ThreadHistoryFixture.h"
#include "threads/MacThreadModel.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <variant>

// An open thread of a hub model paired with the local test hub, ready to send.
class ThreadSendFixture : public ThreadHistoryFixture {
protected:
    static SessionCard sendCard(const QString& thread = QStringLiteral("t1"))
    {
        SessionCard card;
        card.origin = QStringLiteral("studio");
        card.thread = thread;
        card.label = QStringLiteral("Fix the build");
        card.readable = true;
        card.route = QStringLiteral("r");
        return card;
    }

    MacThreadModel& openThread(const SessionCard& opened = sendCard())
    {
        if (!model)
            startPaired();
        thread = std::make_unique<MacThreadModel>(opened, model.get(), &clock);
        return *thread;
    }

    // Waits until the entry with the id has left the sending state, and gives it.
    PendingMessage settled(qint64 id)
    {
        const auto entry = [&]() -> const PendingMessage* {
            for (const PendingMessage& pending : thread->pending()) {
                if (pending.id == id)
                    return &pending;
            }
            return nullptr;
        };
        EXPECT_TRUE(waitUntil([&] { return entry() && !std::holds_alternative<PendingMessage::Sending>(entry()->state); }));
        return entry() ? *entry() : PendingMessage{};
    }

    static QJsonObject bodyOf(const HubRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

    static QJsonObject ok() { return QJsonObject{{QStringLiteral("ok"), true}}; }

    std::unique_ptr<MacThreadModel> thread;
};

inline std::string describe(const PendingMessage::State& state)
{
    if (const auto* sent = std::get_if<PendingMessage::Sent>(&state))
        return "sent " + sent->text.toStdString();
    if (const auto* failed = std::get_if<PendingMessage::Failed>(&state)) {
        return "failed " + failed->title.toStdString() + " | " + failed->detail.value_or(QStringLiteral("-")).toStdString()
             + (failed->retry ? " | retry" : "");
    }
    if (std::holds_alternative<PendingMessage::ConfirmationRequired>(state))
        return "confirm";
    return std::holds_alternative<PendingMessage::Sending>(state) ? "sending" : "queuedOffline";
}
