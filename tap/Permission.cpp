/*
 * Turns one time-limited connection check into a permission answer, so a check that fails or
 * cannot run reads as unknown, not denied.
 */
#include "Permission.h"

#include <algorithm>

const char* permissionName(Permission permission)
{
    switch (permission) {
    case Permission::granted:
        return "granted";
    case Permission::denied:
        return "denied";
    case Permission::pending:
        return "pending";
    case Permission::unknown:
        break;
    }
    return "unknown";
}

Permission requestPermission(const ServerCheck& check, std::chrono::nanoseconds timeout)
{
    // An empty std::function throws when called, and a limit of zero or less leaves no time to
    // try.
    if (!check || timeout <= std::chrono::nanoseconds::zero())
        return Permission::unknown;
    return check(std::min(timeout, ServerCheckLimit)) ? Permission::granted : Permission::unknown;
}

Permission permission(const ServerCheck& check)
{
    return requestPermission(check, ServerCheckLimit);
}

Permission permissionProbeBody(const ServerCheck& check)
{
    // Nothing to ask the user: the one check decides, so the probe does not ask twice.
    return permission(check);
}
