#pragma once

#include "hub/SessionCard.h"
#include "hub/SpeakingAttribution.h"
#include "shell/MacPanelState.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

// The status item's glyph; the raw value names its image.
enum class MacStatusGlyph { healthy, attention, problem, microphone };

QString rawValue(MacStatusGlyph glyph);
// None for any text but the four raw values.
std::optional<MacStatusGlyph> statusGlyphFromRawValue(const QString& raw);

// The status image "Status-<glyph>-<size>" from the application's resources, drawn light for a dark
// panel background or dark for a light one, or, when the tray's lightness is unknown, dark with a
// light outline so that it shows on either; a blank image of size x size when the resource is
// missing.
QIcon statusImage(MacStatusGlyph glyph, int size, std::optional<bool> darkBackground);

// What the status texts read of the hub model.
struct MacHubStatusInput {
    bool paired = false;
    bool awaitingConfirmation = false;
    bool reachable = false;
    // The relay and the speaker agent both run.
    bool agentsRunning = false;
    // Expiry times of pending approvals and secret requests, seconds since 1970.
    QList<double> approvalExpiries;
    QList<double> secretExpiries;
    // The local player of this computer's selected speaker is playing.
    bool playingHere = false;
    // The hub state's muted flag (false without a state).
    bool muted = false;
    SpeakingAttribution speaking;
    QString voiceName;
    QString speakingVoiceName;
};

// What the status texts read of the talk controller.
struct MacTalkStatusInput {
    MacTalkPhase phase = MacTalkPhase::idle;
    QString notice;
    bool hasRecorder = false;
    bool hasShortcutError = false;
    std::optional<SessionCard> lockedRecipient;
};

// The hub's state in one line: 0 healthy, 1 attention, 2 problem; `symbol` names the icon.
struct MacHubStatusLine {
    QString text;
    QString symbol;
    int level = 0;

    bool operator==(const MacHubStatusLine&) const = default;
};

MacHubStatusLine hubStatusLine(const MacHubStatusInput& hub);

// The whole system's state for the status item: its glyph, the status line read by tooltips and
// assistive tools, and the voice line that the status line ends with. A pure function of its inputs.
struct MacStatusSnapshot {
    MacStatusGlyph glyph = MacStatusGlyph::healthy;
    QString value;
    std::optional<QString> voiceStatus;

    bool operator==(const MacStatusSnapshot&) const = default;

    static MacStatusSnapshot make(const MacHubStatusInput& hub, const MacTalkStatusInput& talk, bool dictating,
                                  const QDateTime& now);
};
