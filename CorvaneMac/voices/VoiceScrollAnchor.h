#pragma once

#include <QString>

class QWidget;

// The parts of the voice settings that the settings page may scroll to, to show the field of an
// issue: "default-voice", "agent-voices", "speech-language", "long-replies" and "voice-input-stt".
// An anchor names its container; it is not an accessible name.
namespace VoiceScrollAnchor {

void set(QWidget* container, const QString& anchor);
// The container below root that carries the anchor; none when no part does.
QWidget* find(QWidget* root, const QString& anchor);

}  // namespace VoiceScrollAnchor
