#pragma once

#include "platform/CancelToken.h"
#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// One run of the one-shot Whisper command (whisper-cli or whisper-cpp) for one clip. Runs on the
// backend's thread.
namespace MacWhisperOneShot {

// "cv-whisper-", a new UUID in upper case, ".wav".
QString inputFileName();
QStringList arguments(const QString& modelPath, const QString& wavPath, const std::optional<QString>& language,
                      const std::optional<QString>& prompt);
// The printed lines, each trimmed of spaces and tabs, empty ones dropped, joined by single spaces.
QString transcript(const QByteArray& standardOutput);

// Writes the clip to the private scratch folder (mode 0600), runs the program on it within the
// limits and returns its transcript; the clip's file is removed on every way out. Throws
// FileSystemError when the clip cannot be written, ChildProcessError when the program cannot
// start, MacLocalSTTError (transcriptionFailed) when it fails, crashes or runs out of time, and
// CancellationError (the program is killed first).
QCoro::Task<QString> run(QString program, QString modelPath, QByteArray wav, std::optional<QString> language,
                         std::optional<QString> prompt, ChildRunLimits limits, CancelToken token);

}  // namespace MacWhisperOneShot
