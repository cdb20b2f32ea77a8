#pragma once

#include "platform/SharedFolder.h"

#include <QString>

#include <optional>

// The user's private folder for scratch files that no other user may see, such as talk recordings:
// $XDG_RUNTIME_DIR/corvane. There is no shared fallback such as /tmp.
namespace PrivateScratchFolder {

// Its path; none while $XDG_RUNTIME_DIR is unset or empty.
std::optional<QString> path();

// Opens `folder`, made with mode 0700 when missing. Refused unless it is a folder itself (a link
// is never followed) owned by this user with no access for group or others.
SharedFileResult<SharedFolder> open(const QString& folder);

// The checks open() applies, for a caller that must not make the folder.
AccessChecks access();

}  // namespace PrivateScratchFolder
