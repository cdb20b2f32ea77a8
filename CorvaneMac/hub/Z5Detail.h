#pragma once

#include "hub/ThreadDelegate.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A Z5 time as shown: seconds since 1970 in the user's short date and time format, or the hub's
// own text.
struct Z5Timestamp {
    QString label;

    static Z5Timestamp decode(const QJsonValue& json);
    bool operator==(const Z5Timestamp&) const = default;
};

// The detail of one Z5 thread. Only origin and thread are required; every other field falls back
// to none on its own. Texts are kept as sent.
struct Z5Detail {
    // One line about a pull request or sub-agent: a bare text, or an object's known values joined.
    struct Summary {
        QString text;

        static Summary decode(const QJsonValue& json);
        bool operator==(const Summary&) const = default;
    };

    struct PullRequest {
        qint64 number = 0;
        std::optional<QString> url;
        std::optional<QString> state;

        static PullRequest decode(const QJsonValue& json);
        bool operator==(const PullRequest&) const = default;
    };

    // A message or an activity entry.
    struct Event {
        std::optional<QString> type;
        std::optional<QString> text;
        std::optional<QString> title;
        std::optional<QString> status;
        std::optional<Z5Timestamp> at;

        static Event decode(const QJsonValue& json);
        bool operator==(const Event&) const = default;
    };

    QString origin;
    QString thread;
    std::optional<QString> status;
    std::optional<QString> title;
    std::optional<QString> provider;
    std::optional<QString> model;
    std::optional<QString> runtimeMode;
    std::optional<QString> branch;
    std::optional<QString> worktreePath;
    std::optional<QString> listen;
    std::optional<QList<Summary>> pullRequests;
    std::optional<QList<Summary>> subagents;
    std::optional<QList<PullRequest>> pullRequestDetails;  // "pullRequests" read again
    std::optional<QList<ThreadDelegate>> subagentDelegates;  // "subagents" read again
    std::optional<QList<Event>> messages;
    std::optional<QList<Event>> activity;
    std::optional<QStringList> actions;  // what the thread offers now

    static Z5Detail decode(const QJsonValue& json);
    bool operator==(const Z5Detail&) const = default;
};
