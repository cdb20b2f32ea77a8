#pragma once

class QString;

// A machine origin as request paths take it unencoded: 1 to 64 of a-z, 0-9 and "-". Anything else
// is refused before a request is built, so an origin never changes which path is asked for.
bool isPathSafeOrigin(const QString& origin);
