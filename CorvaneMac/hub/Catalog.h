#pragma once

#include "hub/Z5Remote.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct CatalogProject {
    QString id;
    QString name;
    std::optional<QString> hint;

    static CatalogProject decode(const QJsonValue& json);
    bool operator==(const CatalogProject&) const = default;
};

struct CatalogModel {
    QString id;
    QString name;
    std::optional<QString> execution;
    std::optional<bool> recent;

    static CatalogModel decode(const QJsonValue& json);
    bool operator==(const CatalogModel&) const = default;
};

// An agent instance on a machine.
struct CatalogAgent {
    std::optional<QString> runtime;
    QString instance;
    QString name;
    QList<CatalogModel> models;  // one model without an id empties the list

    static CatalogAgent decode(const QJsonValue& json);
    bool operator==(const CatalogAgent&) const = default;

    // A local model runtime ("local", or an "ollama" instance without a runtime).
    bool isLocal() const;
    // The recent models first, each group in its own order.
    QList<CatalogModel> modelsRecentFirst() const;
};

// An agent the machine found, with an optional setup plan. Nothing is cleaned.
struct DiscoveredAgent {
    struct Plan {
        QStringList changes;
        QString revision;

        static Plan decode(const QJsonValue& json);
        bool operator==(const Plan&) const = default;
    };

    QString id;
    QString name;
    QString state;
    std::optional<QString> detail;
    std::optional<Plan> setup;

    static DiscoveredAgent decode(const QJsonValue& json);
    bool operator==(const DiscoveredAgent&) const = default;
};

// What one machine offers. Any JSON object decodes; fields that fail fall back on their own. The
// agent list keeps only agents with models, and remote workspace agents only as far as that
// workspace can start them.
struct Catalog {
    std::optional<QString> origin;
    std::optional<QString> name;
    QList<CatalogProject> projects;
    QList<CatalogAgent> agents;
    std::optional<QString> rev;
    std::optional<QList<DiscoveredAgent>> discoveredAgents;
    std::optional<Z5Remote> z5Remote;
    std::optional<bool> wakeNameEnabled;
    std::optional<bool> autoSendVoice;

    static Catalog decode(const QJsonValue& json);
    bool operator==(const Catalog&) const = default;
};
