#pragma once

#include <optional>
#include <string>

struct Config;
struct TapPaths;

// The user's switch: `off` saves the choice in the stop marker, `on` clears it and restarts the
// user unit. Their words go to `out` and `err`; each returns its exit code.
int off(const TapPaths& paths, std::string& out, std::string& err);
// `systemctl` is the program run (found on PATH when it has no slash).
int on(const TapPaths& paths, const std::string& systemctl, std::string& out, std::string& err);

// "off since <UTC time>" from the marker's time, else its modification time, and what to run.
std::string savedOffDetail(const std::string& stopPath);
// Why the tap is off, or nothing when it is not off by choice.
std::optional<std::string> offDetail(const std::string& dir, const Config& config);
