#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// A delegated task or sub-agent of a run or thread. Each field takes the first usable key of its
// list (a non-empty text); thread and origin must also pass isThreadIdentifier or stay empty.
// A bare JSON string is a delegate with only that title.
struct ThreadDelegate {
    // A child thread in a remote workspace; values kept as sent.
    struct RemoteChild {
        QString environmentId;
        QString threadId;
        std::optional<QString> runId;
        std::optional<QString> label;

        static RemoteChild decode(const QJsonValue& json);
        bool operator==(const RemoteChild&) const = default;
    };

    std::optional<QString> thread;
    QString title;
    std::optional<QString> status;
    std::optional<QString> origin;
    std::optional<QString> activityID;
    std::optional<QString> role;
    std::optional<QString> run;
    std::optional<QString> parent;
    std::optional<QString> provider;
    std::optional<QString> startedAt;
    std::optional<QString> completedAt;
    std::optional<QString> updatedAt;
    std::optional<QString> delivery;
    std::optional<RemoteChild> remoteChild;

    static ThreadDelegate decode(const QJsonValue& json);
    bool operator==(const ThreadDelegate&) const = default;
};

// 1 to 256 code points, none of them white space, a line break or a control or format character.
bool isThreadIdentifier(const QString& text);
