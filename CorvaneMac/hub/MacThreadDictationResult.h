#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The hub's reply to a thread dictation upload, as sent. Keys are read exactly as written here.
struct WireReply {
    QString origin;
    QString thread;
    QString transcript;
    std::optional<QString> language;
    std::optional<QString> verification;
    std::optional<bool> uncertain;
    std::optional<bool> risky;
    std::optional<bool> tripwireRisky;
    std::optional<bool> autoSendVoice;
    std::optional<double> cooldownSeconds;

    // Throws DecodeError for a missing or mistyped required key or a mistyped optional one.
    static WireReply decode(const QJsonValue& json);
    bool operator==(const WireReply&) const = default;
};

// What a thread dictation gives the threads model: the cleaned transcript and the hub's verdict
// on it, the risk flags worked out again on this side.
struct MacThreadDictationResult {
    QString origin;
    QString thread;
    QString transcript;  // cleaned and trimmed; may be empty
    std::optional<QString> language;
    QString verification;  // "off", "pass" or "borderline"
    bool uncertain = false;
    bool risky = false;
    bool tripwireRisky = false;
    std::optional<bool> autoSendVoice;
    std::optional<double> cooldownSeconds;

    bool operator==(const MacThreadDictationResult&) const = default;
};
