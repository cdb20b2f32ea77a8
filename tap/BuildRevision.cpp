#include "TapPaths.h"

// Alone in its file: only this one compiles again when the configured revision changes.
const char* buildRevision()
{
#ifdef CORVANE_BUILD_REVISION
    return CORVANE_BUILD_REVISION;
#else
    return "unknown";
#endif
}
