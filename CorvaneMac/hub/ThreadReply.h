#pragma once

#include "hub/SessionCard.h"
#include "hub/ThreadDelegate.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The run a message belongs to: a bare id, or an object with status, title and delegated tasks.
struct ThreadRun {
    QString id;
    std::optional<QString> status;
    std::optional<QString> title;
    QList<ThreadDelegate> delegated;

    static ThreadRun decode(const QJsonValue& json);
    bool operator==(const ThreadRun&) const = default;
};

// A block of message content, such as an image.
struct ThreadContentBlock {
    QString type;
    std::optional<QString> ref;
    std::optional<qint64> size;
    std::optional<QString> name;
    std::optional<QString> bytes;
    std::optional<QString> asset;
    std::optional<QString> alt;

    static ThreadContentBlock decode(const QJsonValue& json);
    bool operator==(const ThreadContentBlock&) const = default;

    // "ref:…", else "asset:…", else type-name-size-first 24 characters of bytes, followed for longer
    // bytes by their length and a digest of them all.
    QString id() const;
    static constexpr qsizetype IdentityPrefix = 24;
};

// The messages of one thread. Tolerant: once the reply is an object nothing fails; a malformed
// session, status or message falls back on its own.
struct ThreadReply {
    // One message as the hub sends it; texts are cleaned later, by the threads model.
    struct Raw {
        // The message time: the hub's text, or seconds since 1970.
        struct Timestamp {
            std::variant<QString, double> value;

            static Timestamp decode(const QJsonValue& json);
            bool operator==(const Timestamp&) const = default;

            // A text read by parseHubDate; a number when finite and after 1970.
            std::optional<QDateTime> date() const;
        };

        QString role;
        QString text;
        std::optional<Timestamp> at;
        std::optional<QString> id;
        std::optional<ThreadRun> run;
        QList<ThreadContentBlock> content;

        static Raw decode(const QJsonValue& json);
    };

    std::optional<SessionCard> session;
    std::optional<QString> status;
    QList<Raw> messages;
    QList<ThreadDelegate> delegates;

    static ThreadReply decode(const QJsonValue& json);
};
