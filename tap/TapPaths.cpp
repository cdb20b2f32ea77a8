/*
 * Settles the home folder and the helper's folder, from which the file paths are then joined.
 */
#include "TapPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string homeFolder()
{
    // An empty HOME counts as unset; the user database is asked next, and the root folder is the
    // last resort.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

}  // namespace

TapPaths TapPaths::fromEnvironment()
{
    TapPaths paths;
    paths.home = homeFolder();
    const char* dir = std::getenv("CORVANE_DIR");
    paths.here = dir ? std::string(dir) : paths.home + "/corvane";
    return paths;
}

TapPaths TapPaths::inFolder(const std::string& here)
{
    TapPaths paths;
    paths.home = homeFolder();
    paths.here = here;
    return paths;
}
