#pragma once

#include "hub/HeardAsCorrections.h"

#include <QString>
#include <QStringList>

#include <optional>

class QJsonValue;

// The hub's speech-recognition hints: names to expect, corrections of misheard forms, the speech
// language and a few talk settings. Decoded tolerantly: a field of the wrong type takes its
// default and never fails the record. Texts are cleaned for display while decoding.
struct MacSTTHints {
    QStringList names;
    HeardAsCorrections heardAs;  // heard form -> correct form
    std::optional<QString> language;
    bool verificationEnabled = false;
    std::optional<bool> autoSendVoice;
    std::optional<double> cooldownSeconds;

    // Throws DecodeError only when the value is not a JSON object.
    static MacSTTHints decode(const QJsonValue& json);
    bool operator==(const MacSTTHints&) const = default;
};

// The longest Whisper prompt, in characters.
inline constexpr qsizetype WhisperPromptLimit = 160;

// The short prompt that steers the Whisper runtime towards expected names: the title, the first
// five names, the first five hint names and the fixed product words, each once (letter case
// aside), joined with ", " while the whole stays within `limit` characters; only whole terms.
QString whisperPrompt(const std::optional<QString>& title, const QStringList& names, const QStringList& hintNames,
                      qsizetype limit);

// The words the on-device recogniser is told to expect: the title, the first twelve names, the
// corrected forms of the heard-as map in text order and the fixed agent words; at most 40.
QStringList recognitionVocabulary(const std::optional<QString>& title, const QStringList& names,
                                  const HeardAsCorrections& heardAs);
