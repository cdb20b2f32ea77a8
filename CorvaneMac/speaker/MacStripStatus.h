#pragma once

#include "hub/HubState.h"
#include "speaker/MacMeterReading.h"
#include "talk/MacTalkPhase.h"

#include <QString>

#include <functional>
#include <optional>

class MacHubModel;
class MacPushToTalk;

// The persona's status line as the strip and the home heading show it: a short label, a title, a
// detail line, a tone, and the hub line and meter metadata it speaks about. Derived by a pure
// function from one snapshot of the hub model, the talk controller and the playback meter.
struct MacStripStatus {
    enum class Tone { normal, speaking, listening, muted, problem };

    // One snapshot of what the status is told from.
    struct Input {
        bool paired = false;
        bool verifying = false;  // a pairing waits for the user to confirm its address
        bool reachable = false;
        bool muted = false;
        MacTalkPhase phase = MacTalkPhase::idle;
        bool micOpen = false;  // recording, and the microphone really captures
        QString notice;        // the talk controller's
        std::optional<QString> measuredVoice;  // the voice the playback meter hears; may be empty
        std::optional<MacMeterMetadata> measuredMetadata;
        bool hubSpeaking = false;
        std::optional<Line> currentLine;  // the hub's speaking line, on the selected speaker
        std::optional<Line> lastPlayed;   // this computer's player finished it
        std::optional<Line> lastRouted;   // the newest line with text routed to the selected speaker
        QString speakerName;
        QString voiceName;
        // The name of the voice an agent speaks with, or none.
        std::function<std::optional<QString>(const std::optional<QString>&)> agentVoice;
        // A voice id as a name.
        std::function<QString(const QString&)> voiceDisplayName;
        std::optional<QString> outputNotice;  // about mute, skip or this computer's output
    };

    QString label;
    QString title;
    QString detail;
    Tone tone = Tone::normal;
    std::optional<Line> line;
    std::optional<MacMeterMetadata> meterMetadata;
    bool isOpening = false;  // the meter reports the opening (thinking) part of a reply

    bool operator==(const MacStripStatus&) const = default;

    // The talk phase comes first, then the pairing, the hub's reachability, mute, the meter, the
    // hub's speaking line and the lines last played or routed. Texts from the "MacStrip" table.
    static MacStripStatus derive(const Input& input);

    // The input read once from the models, with what the caller's playback meter measured, and
    // its status. The input's naming functions read the hub model when they are called, so the
    // model must outlive them. Main thread only.
    static Input liveInput(const MacHubModel& hub, const MacPushToTalk& talk, std::optional<QString> measuredVoice,
                           std::optional<MacMeterMetadata> measuredMetadata);
    static MacStripStatus live(const MacHubModel& hub, const MacPushToTalk& talk, std::optional<QString> measuredVoice,
                               std::optional<MacMeterMetadata> measuredMetadata);
    // The hub model's notice about mute, else about skip, else its problem with this computer as
    // the output; as posted, not cleaned.
    static std::optional<QString> outputNotice(const MacHubModel& hub);
};
