#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// One value of a Z5 model option: a text or a Boolean, sent as the bare JSON value.
struct Z5Value {
    std::variant<QString, bool> value;

    static Z5Value decode(const QJsonValue& json);
    QJsonValue encode() const;
    bool operator==(const Z5Value&) const = default;
};

size_t qHash(const Z5Value& value, size_t seed = 0);

// What the remote agent workspace offers on one machine, as its catalog carries it. Strict: any
// bad field fails it.
struct Z5Remote {
    struct Option {
        QString id;
        QList<Z5Value> values;

        static Option decode(const QJsonValue& json);
        bool operator==(const Option&) const = default;
    };

    struct Model {
        QString instance;
        QString id;
        std::optional<QList<Option>> options;
        std::optional<QStringList> runtimeModes;

        static Model decode(const QJsonValue& json);
        bool operator==(const Model&) const = default;
    };

    QStringList features;
    std::optional<QStringList> runtimeModes;
    std::optional<QList<Model>> models;
    std::optional<QString> startVia;
    std::optional<QString> startRuntimeMode;

    static Z5Remote decode(const QJsonValue& json);
    bool operator==(const Z5Remote&) const = default;
};
