#pragma once

#include <chrono>
#include <functional>

// The helper's capture permission. Linux asks nobody: it is granted once the sound server takes a
// connection, and unknown otherwise; `denied` and `pending` never come from these operations.
enum class Permission { granted, denied, unknown, pending };

const char* permissionName(Permission permission);

// Tries one connection to the sound server within the limit; true when it was taken.
using ServerCheck = std::function<bool(std::chrono::nanoseconds limit)>;

// Every question goes through one check, bounded to 5 s.
inline constexpr std::chrono::nanoseconds ServerCheckLimit = std::chrono::seconds(5);

Permission permission(const ServerCheck& check);
Permission requestPermission(const ServerCheck& check, std::chrono::nanoseconds timeout);
// The body of the loop's "permission" probe.
Permission permissionProbeBody(const ServerCheck& check);
