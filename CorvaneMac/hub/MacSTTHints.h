#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonValue;

// The hub's speech-recognition hints: names to expect, corrections of misheard forms, the speech
// language and a few talk settings. Decoded tolerantly: a field of the wrong type takes its
// default and never fails the record. Texts are cleaned for display while decoding.
struct MacSTTHints {
    QStringList names;
    QMap<QString, QString> heardAs;  // heard form -> correct form
    std::optional<QString> language;
    bool verificationEnabled = false;
    std::optional<bool> autoSendVoice;
    std::optional<double> cooldownSeconds;

    // Throws DecodeError only when the value is not a JSON object.
    static MacSTTHints decode(const QJsonValue& json);
    bool operator==(const MacSTTHints&) const = default;
};
