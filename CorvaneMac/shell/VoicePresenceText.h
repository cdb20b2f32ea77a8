#pragma once

#include <QString>

struct SpeakingAttribution;

// The short texts that say what the persona's voice is doing, shared by every surface that shows
// it so they all use the same words. Each is looked up in the "MacVoicePresentation" table with
// the name as its argument, so a translation may move the name.

// "<name> is muted".
QString mutedVoiceText(const QString& voiceName);
// "Default voice: <name>".
QString defaultVoiceText(const QString& voiceName);
// "Likely speaking · <name>".
QString likelySpeakingText(const QString& speakingVoiceName);
// The caption area's line while nothing is spoken; a blank name is the persona's, "Mirel".
QString captionsPlaceholderText(const QString& voiceName);

// One line saying what the persona's voice is doing: muted, idle with its default voice, likely
// speaking in a known voice, or speaking in a way the hub cannot attribute. `voiceName` is the
// persona's voice, `speakingVoiceName` the voice of the line being spoken.
QString voicePresenceText(bool muted, const SpeakingAttribution& speaking, const QString& voiceName,
                          const QString& speakingVoiceName);
