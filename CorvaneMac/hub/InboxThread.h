#pragma once

#include "hub/JsonReader.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// One agent thread of the hub inbox that may need the user. Its core (identity, texts, time, state
// flags, children) is strict; most details are tried and fall back without failing the thread.
// Texts are kept as sent; only displayTitle and the nested requests clean text for display.
struct InboxThread {
    enum class StatusDetail { needsApproval, needsInput, waiting, working, limited, failed, stopped, done, ready };

    // What the thread waits for.
    struct PendingRequest {
        QString kind;
        bool blocking = true;
        bool userOnly = false;
        std::optional<double> at;

        static PendingRequest decode(const QJsonValue& json);
        bool operator==(const PendingRequest&) const = default;
    };

    // A request raised by a child thread.
    struct ChildRequest {
        QString kind;
        QString childID;
        QString childTitle;
        qint64 count = 1;

        static ChildRequest decode(const QJsonValue& json);
        bool operator==(const ChildRequest&) const = default;
    };

    QString origin;
    QString thread;
    QString title;
    QString project;
    QString agent;
    QString machine;
    QString revision;
    QString status;
    double at = 0;
    std::optional<bool> online;
    bool readable = false;
    bool pinned = false;
    bool settled = false;
    bool snoozed = false;
    QList<InboxThread> children;
    std::optional<bool> z5;
    std::optional<bool> subagent;
    std::optional<QString> parent;
    std::optional<PendingRequest> pendingRequest;
    std::optional<ChildRequest> childRequest;
    std::optional<double> snoozedAt;
    std::optional<double> wokeAt;
    std::optional<bool> effectiveSnoozed;
    std::optional<StatusDetail> statusDetail;
    std::optional<QDateTime> limitResetAt;
    std::optional<bool> blockedOnWait;
    std::optional<qint64> helpersCount;
    std::optional<bool> canMessage;
    std::optional<double> createdAt;
    std::optional<double> unsettledAt;
    std::optional<double> completedAt;

    static InboxThread decode(const QJsonValue& json);
    bool operator==(const InboxThread&) const = default;

    // origin, U+001F, thread.
    QString id() const;
    // The title, else the project, else the thread id (chosen before cleaning), cleaned and cut.
    QString displayTitle() const;
    // "origin=…&thread=…[&revision=…]" for the thread's cards lookup; no leading "?". A value that
    // cannot be encoded throws HubError (badResponse): sent empty it would name another thread.
    QString cardsQuery(bool includeRevision) const;
};

// One project of the inbox reply and its threads.
struct InboxProject {
    QString project;
    QList<InboxThread> threads;

    static InboxProject decode(const QJsonValue& json);
    // The inbox reply {"projects": [...]}; any thread that fails fails the whole reply.
    static QList<InboxProject> decodeList(const QJsonValue& json);

    const QString& id() const { return project; }
};

constexpr std::array<JsonName<InboxThread::StatusDetail>, 9> inboxStatusDetailNames{{
    {InboxThread::StatusDetail::needsApproval, QLatin1StringView("needs_approval")},
    {InboxThread::StatusDetail::needsInput, QLatin1StringView("needs_input")},
    {InboxThread::StatusDetail::waiting, QLatin1StringView("waiting")},
    {InboxThread::StatusDetail::working, QLatin1StringView("working")},
    {InboxThread::StatusDetail::limited, QLatin1StringView("limited")},
    {InboxThread::StatusDetail::failed, QLatin1StringView("failed")},
    {InboxThread::StatusDetail::stopped, QLatin1StringView("stopped")},
    {InboxThread::StatusDetail::done, QLatin1StringView("done")},
    {InboxThread::StatusDetail::ready, QLatin1StringView("ready")},
}};
constexpr const auto& jsonNames(std::type_identity<InboxThread::StatusDetail>)
{
    return inboxStatusDetailNames;
}

size_t qHash(const InboxThread::PendingRequest& request, size_t seed = 0);
size_t qHash(const InboxThread::ChildRequest& request, size_t seed = 0);
size_t qHash(const InboxThread& thread, size_t seed = 0);
