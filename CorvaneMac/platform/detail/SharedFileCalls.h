#pragma once

#include "platform/SharedFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// System-call plumbing shared by SharedFile and SharedFolder.
namespace SharedFileCalls {

// The path encoded for the system; none when it is empty or holds a NUL, which the system would
// cut the path at.
std::optional<QByteArray> encodedPath(const QString& path);
// One entry of a folder; none when the name could reach outside it ("", ".", "..", "/").
std::optional<QByteArray> entryName(const QString& name);

// fstatat without following a final link; folderFd may be AT_FDCWD.
SharedFileResult<FileStatus> statAt(int folderFd, const QByteArray& name);
SharedFileResult<FileStatus> statOpen(int fd);

// Writes every byte at the descriptor's position, through interruptions; false (errno set) on a
// failure or a write that makes no progress.
bool writeAll(int fd, const QByteArray& bytes);

}  // namespace SharedFileCalls
