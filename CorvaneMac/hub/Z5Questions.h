#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The questions a Z5 thread holds for the user. Strict: one malformed question fails the reply.
struct Z5Questions {
    struct Question {
        struct Option {
            QString label;
            std::optional<QString> description;

            static Option decode(const QJsonValue& json);
            bool operator==(const Option&) const = default;
        };

        QString id;
        QString question;
        std::optional<QString> header;
        QList<Option> options;
        std::optional<bool> multiSelect;
        std::optional<bool> required;
        std::optional<bool> allowCustomAnswer;

        static Question decode(const QJsonValue& json);
        bool operator==(const Question&) const = default;

        // The selection after the user taps `label`: a chosen label is removed (every copy), a new
        // one is added when several may be chosen, or replaces the selection otherwise.
        QStringList toggled(const QString& label, const QStringList& selection) const;
    };

    struct Request {
        QString requestId;
        QList<Question> questions;
        std::optional<QString> revision;

        static Request decode(const QJsonValue& json);
        bool operator==(const Request&) const = default;
    };

    QList<Request> requests;

    static Z5Questions decode(const QJsonValue& json);
    bool operator==(const Z5Questions&) const = default;
};
