#pragma once

#include "talk/MacTalkPhase.h"

#include <QString>

#include <functional>
#include <optional>

// The floating panel's two-line status: a title, a subtitle that may be empty, and whether the
// persona listens or speaks. Derived by a pure function from one snapshot of the hub model, the
// talk controller and the glow's meter.
struct MacFloatingStatus {
    // One snapshot of what the status is told from.
    struct Input {
        bool paired = false;
        bool reachable = false;
        MacTalkPhase phase = MacTalkPhase::idle;
        bool micOpen = false;  // recording, and the microphone really captures
        QString notice;        // the talk controller's
        // The voice the playback meter reports while the glow runs; may be empty.
        std::optional<QString> speakingVoice;
        // A voice id as a name.
        std::function<QString(const QString&)> voiceDisplayName = [](const QString& id) { return id; };
        std::optional<QString> speakingText;  // the hub's speaking line
        std::optional<QString> lastSpoken;
        QString voiceName;  // the persona's voice
    };

    QString title;
    QString subtitle;
    bool listening = false;
    bool speaking = false;

    friend bool operator==(const MacFloatingStatus&, const MacFloatingStatus&) = default;

    // Pure; a talk under way comes first, then a speaking voice, then the hub.
    static MacFloatingStatus derive(const Input& input);
};
