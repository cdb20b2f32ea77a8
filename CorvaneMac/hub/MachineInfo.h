#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How a machine summarises its threads. Decodes from any JSON object.
struct SummarySetting {
    QString mode = QStringLiteral("claude");
    std::optional<QString> model;
    QStringList localModels;

    static SummarySetting decode(const QJsonValue& json);
    QJsonObject encode() const;
    bool operator==(const SummarySetting&) const = default;
};

// One machine of the hub that may run coding agents. Decodes whenever it carries its origin.
struct MachineInfo {
    QString origin;
    QString name;
    std::optional<QString> platform;
    std::optional<QString> form;
    bool online = false;
    bool z5 = false;  // whether the machine can run agents
    std::optional<SummarySetting> summary;
    std::optional<bool> start;  // false: the machine is read-only

    static MachineInfo decode(const QJsonValue& json);
    // The machine list reply {"machines": [...]}, in the hub's order.
    static QList<MachineInfo> decodeList(const QJsonValue& json);
    QJsonObject encode() const;
    bool operator==(const MachineInfo&) const = default;

    // Why the machine cannot start agents; none when it can.
    std::optional<QString> unavailableReason() const;
};

// "llama3.2:3b" -> "Llama3.2 3B": the name part capitalised, the tag after the first ":" upper-cased.
QString prettyModelName(const QString& model);

// "Local · <model>", "Local", "Off" or "Claude".
QString summaryModeLabel(const QString& mode, const std::optional<QString>& model);
