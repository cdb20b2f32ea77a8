#pragma once

#include "platform/SharedFolder.h"

#include <QString>

#include <optional>

// The user's private scratch folder, $XDG_RUNTIME_DIR/corvane, for short-lived files no other user
// may read, such as talk recordings. There is no shared fallback such as /tmp. Its files are
// written through SharedFolder, which creates them with mode 0600.
namespace PrivateScratchFolder {

// None while $XDG_RUNTIME_DIR is unset or empty.
std::optional<QString> path();

// Opens the folder, making it with mode 0700 when it is missing. Only a real folder (never a link)
// owned by this user is used; a mode that lets others in is taken back to 0700. Missing while
// $XDG_RUNTIME_DIR is unset.
SharedFileResult<SharedFolder> open();
// The same for another folder of this kind, such as a test's.
SharedFileResult<SharedFolder> open(const QString& folder);

// The checks a folder must pass to be used as it is, for a caller that must neither make nor
// change it: this user's, with no access for group or others.
AccessChecks access();

}  // namespace PrivateScratchFolder
