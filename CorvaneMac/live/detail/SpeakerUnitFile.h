#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Reading of the speaker agent's systemd user unit.
namespace SpeakerUnitFile {

// The agent root when the unit's [Service] section runs exactly "<root>/.venv/bin/python
// <root>/speaker.py run" (one ExecStart, an absolute script path); none for anything else,
// including text that is not UTF-8, lines that are neither sections nor assignments, and command
// lines with quotes, escapes, specifiers or variables, which the manager would run differently
// from how they read.
std::optional<QString> agentRoot(const QByteArray& unitFile);

// `relative` inside `folder`, textually: nothing is resolved or cleaned, so paths compare as written.
QString childPath(const QString& folder, QStringView relative);

}  // namespace SpeakerUnitFile
