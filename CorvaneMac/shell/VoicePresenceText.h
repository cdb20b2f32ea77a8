#pragma once

#include <QString>

struct SpeakingAttribution;

// One line saying what the persona's voice is doing: muted, idle with its default voice, likely
// speaking in a known voice, or speaking in a way the hub cannot attribute. `voiceName` is the
// persona's voice, `speakingVoiceName` the voice of the line being spoken.
QString voicePresenceText(bool muted, const SpeakingAttribution& speaking, const QString& voiceName,
                          const QString& speakingVoiceName);
