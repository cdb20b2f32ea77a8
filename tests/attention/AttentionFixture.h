#pragma once

#include "attention/MacAttentionModel.h"
#include "hub/HubError.h"
#include "live/MacHubModelHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// Hub replies of the attention model's reads.
namespace attentionjson {

// An inbox thread of machine "studio" with every required key, changed by `more`.
inline QJsonObject thread(const QString& id, const QString& status = QStringLiteral("needs"), QJsonObject more = {})
{
    QJsonObject thread{{QStringLiteral("origin"), QStringLiteral("studio")},
                       {QStringLiteral("thread"), id},
                       {QStringLiteral("title"), QString(QStringLiteral("Title ") + id)},
                       {QStringLiteral("project"), QStringLiteral("corvane")},
                       {QStringLiteral("agent"), QStringLiteral("claude")},
                       {QStringLiteral("machine"), QStringLiteral("Studio")},
                       {QStringLiteral("revision"), QStringLiteral("r1")},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("at"), 1'699'999'000},
                       {QStringLiteral("readable"), true},
                       {QStringLiteral("pinned"), false},
                       {QStringLiteral("settled"), false},
                       {QStringLiteral("snoozed"), false},
                       {QStringLiteral("children"), QJsonArray()}};
    for (auto key = more.constBegin(); key != more.constEnd(); ++key)
        thread.insert(key.key(), key.value());
    return thread;
}

// {"projects": [{"project": "corvane", "threads": threads}]}
inline QJsonObject inbox(const QJsonArray& threads)
{
    const QJsonObject project{{QStringLiteral("project"), QStringLiteral("corvane")}, {QStringLiteral("threads"), threads}};
    return {{QStringLiteral("projects"), QJsonArray{project}}};
}

// A pending tool approval of machine "studio" that expires at `expiresAt`.
inline QJsonObject approval(const QString& id, const QString& thread, QJsonValue expiresAt = 1'700'000'060)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("agent"), QStringLiteral("claude")},
            {QStringLiteral("origin"), QStringLiteral("studio")},
            {QStringLiteral("session"), QString(QStringLiteral("s-") + thread)},
            {QStringLiteral("thread"), thread},
            {QStringLiteral("project"), QStringLiteral("corvane")},
            {QStringLiteral("tool"), QStringLiteral("Bash")},
            {QStringLiteral("input_text"), QStringLiteral("ls")},
            {QStringLiteral("digest"), QStringLiteral("d")},
            {QStringLiteral("expires_at"), expiresAt},
            {QStringLiteral("state"), QStringLiteral("pending")}};
}

inline QJsonObject approvals(const QJsonArray& requests, bool enabled = true)
{
    return {{QStringLiteral("enabled"), enabled}, {QStringLiteral("requests"), requests}};
}

}  // namespace attentionjson

// An attention model over a hub model paired with the local test hub; the manual clock reads
// 1,700,000,000 s. The hub starts with an empty inbox and no approvals.
class AttentionFixture : public MacHubModelFixture {
protected:
    static constexpr double Now = 1'700'000'000;

    AttentionFixture()
    {
        hub.on("GET", QStringLiteral("/v1/inbox")).reply(HubReply::json(attentionjson::inbox({})));
        hub.on("GET", QStringLiteral("/v1/approvals")).reply(HubReply::json(attentionjson::approvals({})));
    }

    MacAttentionModel& startAttention()
    {
        startPaired();
        attention = std::make_unique<MacAttentionModel>(*model, clock);
        return *attention;
    }

    void serveInbox(const QJsonArray& threads)
    {
        hub.on("GET", QStringLiteral("/v1/inbox")).reply(HubReply::json(attentionjson::inbox(threads)));
    }
    void serveApprovals(const QJsonArray& requests, bool enabled = true)
    {
        hub.on("GET", QStringLiteral("/v1/approvals")).reply(HubReply::json(attentionjson::approvals(requests, enabled)));
    }

    // The kind of HubError the task failed with; none when it ended well.
    template<typename T>
    static std::optional<HubError::Kind> hubFailure(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const HubError& error) {
            return error.kind();
        }
        return std::nullopt;
    }

    qsizetype inboxReads() const { return hub.requests("GET", QStringLiteral("/v1/inbox")).size(); }

    static QStringList threadsOf(const QList<InboxThread>& threads)
    {
        QStringList ids;
        for (const InboxThread& thread : threads)
            ids.append(thread.thread);
        return ids;
    }
    static QStringList idsOf(const QList<MacApprovalRequest>& requests)
    {
        QStringList ids;
        for (const MacApprovalRequest& request : requests)
            ids.append(request.id);
        return ids;
    }

    // A member of the fixture itself, so it goes before the hub model it observes.
    std::unique_ptr<MacAttentionModel> attention;
};
