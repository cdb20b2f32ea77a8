#pragma once

#include "hub/Pairing.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <system_error>

// Saves a pairing where the application keeps it; throws when it could not.
using SavePairing = std::function<QCoro::Task<>(Pairing)>;

// The most a desktop bootstrap file may hold, in bytes.
inline constexpr qint64 DesktopBootstrapFileLimit = 4096;

// The files through which another local program may hand this application a pairing once, in the
// order they are tried: ~/.corvane/desktop-bootstrap.json, then local-desktop-bootstrap.json beside
// it. None while CV_MAC_TEST_HOST is set, even to nothing, so test hosts never import one.
QStringList desktopBootstrapFiles();

// Imports the first acceptable file of `files`: its folder belongs to `owner` and is not writable by
// group or others; the file, reached without following links, is a regular file of `owner` with
// mode exactly 0600, 1 to 4096 bytes, read whole, holding the bootstrap form of a pairing record.
// The pairing is handed to `save`, and only once saved is the file removed, and only while its name
// still denotes the file that was read. A file that fails anything stays untouched and the next
// one is tried. Never fails; none when nothing was imported.
QCoro::Task<std::optional<Pairing>> importDesktopBootstrapPairing(QStringList files, SavePairing save,
                                                                  uid_t owner = ::geteuid());

// Removes a file through its folder, which must belong to `owner` and not be writable by group or
// others (EACCES otherwise). A file that is already gone counts as removed. While another program
// holds the folder's lock the file is left in place (EWOULDBLOCK) rather than waited for, so a
// stuck lock holder cannot freeze the caller; callers try again at their next occasion. Returns
// the POSIX error, or none.
std::error_code removeOwnedFile(const QString& path, uid_t owner = ::geteuid());
