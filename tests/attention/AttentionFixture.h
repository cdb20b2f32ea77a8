#pragma once

#include "attention/MacAttentionModel.h"
#include "hub/HubError.h"
#include "live/MacHubModelHarness.h"
#include "support/AttentionJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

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
