#pragma once

#include "hub/MacSTTHints.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Transcription on this computer as the talk pipeline asks for it: the speech-to-text manager
// gives it, the capture processing and the thread dictation take it.

// One finished capture as it is handed over.
struct MacLocalTranscriptionRequest {
    QList<float> samples;  // 16 kHz mono
    // The on-device recogniser's final text when it is not empty, and whether it reached its
    // final result in time.
    std::optional<QString> appleText;
    bool appleFinal = false;
    std::optional<QString> language;  // the talk controller's speech language
    std::optional<MacSTTHints> hints;
    bool voiceprintEnrolled = false;
    std::optional<QString> targetTitle;  // the thread the capture is aimed at
    QStringList sessionNames;  // the eligible sessions' names
};

// The text a capture gave on this computer, and which engine gave it.
struct MacLocalTranscript {
    QString text;  // cleaned, corrected and trimmed; never empty from the manager
    bool uncertain = false;  // may be incomplete: the on-device recogniser did not finish in time
    QString engine;  // "whisper-metal" or "apple-on-device"

    static inline const QString WhisperEngine = QStringLiteral("whisper-metal");
    static inline const QString OnDeviceEngine = QStringLiteral("apple-on-device");

    bool operator==(const MacLocalTranscript&) const = default;
};
