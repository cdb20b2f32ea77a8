#pragma once

#include <QString>

// The name shown for an agent key the hub gave no name: exactly "claude" and "codex" become
// "Claude" and "Codex"; otherwise the key trimmed of white space (space separators and tabs), where
// "local" becomes "Local chat" and "antigravity" "Antigravity". Case-sensitive.
QString voiceAgentDisplayName(const QString& agentKey);

// The name shown for a speech language code: English, Spanish, Mandarin Chinese and Japanese for
// the supported codes (localised), any other code cleaned and cut to 256 characters.
QString languageName(const QString& code);
