#pragma once

#include "hub/JsonTape.h"
#include "hub/MacSpeakingLease.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Whether a time was filled in because the hub sent none. It tells where a value came from, not
// what it is, so it takes no part in comparing the records that carry it.
struct AssumedTime {
    bool assumed = false;

    friend bool operator==(AssumedTime, AssumedTime) { return true; }
};

// One spoken line: an entry of the state's recent list and the payload of a line event. Two lines
// are the same spoken item when their keys (`group`, else `id`) match.
struct Line {
    QString id;
    QString at;  // the hub's time text; the time of decoding when the hub sent none
    AssumedTime atAssumed;  // the hub sent no time: `at` is the time of decoding
    std::optional<QString> device;
    std::optional<QString> project;
    std::optional<QString> agent;
    QString text;
    std::optional<QString> audio;
    std::optional<QString> group;
    std::optional<qint64> part;
    std::optional<QString> threadID;
    std::optional<QString> origin;
    std::optional<bool> finalFlag;
    std::optional<bool> playbackAck;
    std::optional<QString> language;
    std::optional<bool> policy;

    static Line decode(const QJsonValue& json);
    static Line decode(const JsonTapeValue& json);
    QJsonObject encode() const;
    bool operator==(const Line&) const = default;
};

// How a device's kind is shown: a label (default string table) and the name of its symbol.
struct DeviceKindBadge {
    QString label;
    QString symbol;

    bool operator==(const DeviceKindBadge&) const = default;
};

// One output device the hub knows, such as a Mac or a phone.
struct Device {
    QString id;
    QString name;
    std::optional<QString> platform;
    std::optional<bool> online;
    std::optional<QString> lastSeen;
    std::optional<QString> form;
    std::optional<QString> transport;
    bool isYou = false;  // never on the wire

    static Device decode(const QJsonValue& json);
    static Device decode(const JsonTapeValue& json);
    QJsonObject encode() const;
    bool operator==(const Device&) const = default;

    // "phone", "tablet", "laptop" or the device's own lower-cased form.
    QString kind() const;
    // "Desktop", "Phone", "Tablet" or "Server" for those kinds, "Laptop" for any other.
    DeviceKindBadge kindBadge() const;
    // The cleaned name, or the cleaned id when the name is empty.
    QString baseName() const;
    // The base name, with " (id)" added when another of `devices` shows the same name (ignoring case).
    QString displayName(const QList<Device>& devices) const;
    // The display name of each device among `devices`, in their order, in one pass over them: a
    // picker of many devices names every row at the cost of one.
    static QStringList displayNames(const QList<Device>& devices);
};

struct ReplyWindowSettings {
    bool enabled = false;
    double window_s = 0;

    static ReplyWindowSettings decode(const QJsonValue& json);
    static ReplyWindowSettings decode(const JsonTapeValue& json);
    QJsonObject encode() const;
    bool operator==(const ReplyWindowSettings&) const = default;
};

struct VoiceprintStatus {
    bool enrolled = false;

    static VoiceprintStatus decode(const QJsonValue& json);
    bool operator==(const VoiceprintStatus&) const = default;
};

// The hub's live state snapshot. Strict about the speaker, mute flag and devices; the feature
// flags, languages, speaking lease and cooldown fall back to absent instead of failing it.
struct HubState {
    QString speaker;
    bool muted = false;
    QList<Device> devices;
    std::optional<QList<Line>> recent;
    std::optional<QString> you;
    std::optional<ReplyWindowSettings> reply_window;
    std::optional<QString> language;
    std::optional<bool> phone_wake_tickets;
    std::optional<bool> delivery_receipts;
    std::optional<bool> desktop_voice_settings;
    std::optional<QStringList> installed_languages;
    std::optional<bool> stt_language_detection;
    std::optional<MacSpeakingLease> speaking;
    std::optional<bool> auto_send_voice;
    std::optional<double> voice_cooldown_seconds;

    static HubState decode(const QJsonValue& json);
    static HubState decode(const JsonTapeValue& json);
    QJsonObject encode() const;
    bool operator==(const HubState&) const = default;

    // The name shown for a device id; an id no device has is shown cleaned.
    QString deviceDisplayName(const QString& id) const;
    // The first of `devices` with the id; none when no device has it.
    const Device* device(const QString& id) const;
};
