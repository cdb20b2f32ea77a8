#pragma once

#include "update/UpdateOrigin.h"

#include <QString>
#include <QUrl>

#include <optional>

// The rules that decide which addresses the update check and the download accept. Each compares
// against one origin, this build's unless a test gives another.

// The text read as a strict URL that writes back as exactly the same text; none when the parser
// refuses or rewrites it in any way (letter case, dot segments, escapes, IDN, ...).
std::optional<QUrl> roundTripURL(const QString& text);

// The package address rule: the origin's exact scheme, host and port, nothing else in the
// authority, no query, fragment, escape or backslash, a path under /downloads/ without empty or
// dot pieces, and a file name "CorvaneMac-….zip" of letters, digits, ".", "_" and "-".
bool isAllowedPackageURL(const QUrl& url, const UpdateOrigin& origin = UpdateOrigin::current());

// The download-host rule: the origin's scheme and host (any letter case), its port (absent or 443
// for a built-in https origin), and no user or password. Path, query and fragment are not looked at.
bool isDownloadHostURL(const std::optional<QUrl>& url, const UpdateOrigin& origin = UpdateOrigin::current());

// http or https to 127.0.0.1, localhost or ::1.
bool isLoopbackURL(const QUrl& url);
