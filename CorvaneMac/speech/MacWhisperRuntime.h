#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the user's own Whisper runtime programs are looked for, and which of them may be run.
namespace MacWhisperRuntime {

inline const QStringList ServerNames{QStringLiteral("whisper-server")};
// In order of preference within one folder.
inline const QStringList OneShotNames{QStringLiteral("whisper-cli"), QStringLiteral("whisper-cpp")};

// The application's own folder, ~/.local/share/Corvane/bin, /usr/local/bin and /usr/bin, in
// that order.
QStringList defaultFolders();

// Whether the file may be run as a runtime program: a regular executable file (links followed)
// owned by this user or by root that neither group nor others may write, so nobody else can put
// a program of their own in its place.
bool isTrustedProgram(const QString& path);

// The first trusted program found, folder by folder and within a folder name by name: the folder
// order wins, so a later name in an earlier folder beats an earlier name in a later folder.
std::optional<QString> find(const QStringList& folders, const QStringList& names);

}  // namespace MacWhisperRuntime
