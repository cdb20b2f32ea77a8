#pragma once

#include <QString>

// The text a capture gave on this computer, and which engine gave it.
struct MacLocalTranscript {
    QString text;  // cleaned, corrected and trimmed; never empty from the manager
    bool uncertain = false;  // may be incomplete: the on-device recogniser did not finish in time
    QString engine;  // "whisper-metal" or "apple-on-device"

    static inline const QString WhisperEngine = QStringLiteral("whisper-metal");
    static inline const QString OnDeviceEngine = QStringLiteral("apple-on-device");

    bool operator==(const MacLocalTranscript&) const = default;
};
