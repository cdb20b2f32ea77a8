#pragma once

#include "Config.h"

#include <QJsonObject>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TapPaths;

// Replaces the heartbeat at `path` with the values as compact, key-sorted JSON: written to a
// uniquely named dot file (exclusive, no link followed, 0600) and renamed over it, so a reader
// finds the old or the new one whole. Best effort.
void writeHeart(const std::string& path, const QJsonObject& values);

// The heartbeat's "sound" entry: four keys, and each sound override that is set.
QJsonObject soundBeat(const Config& config);

// Seconds since the modification of what lies at the path (a link is not followed); 1e9 when
// nothing does.
double age(const std::string& path);

// 0 when a null signal reaches the process, else the error it gave.
using SignalZero = std::function<int(pid_t)>;
int signalZero(pid_t pid);

// The tap's state as `status` classifies it.
struct StatusReading {
    std::string state;  // "off", "stopped", "stale", "live" or "idle"
    std::string detail;
    std::string permission = "unknown";
    std::optional<pid_t> pid;
    QJsonObject heartbeat;
    Config config;

    int exitCode() const { return state == "live" || state == "off" ? 0 : 1; }
};

StatusReading readStatus(const std::string& dir, double now, const SignalZero& signal = signalZero);

// The `status` command: its text or JSON form appended to `out`; returns the exit code.
int status(const TapPaths& paths, bool asJSON, std::string& out, double now,
           const SignalZero& signal = signalZero);

// An output device as the sound server lists it.
struct AudioDevice {
    std::uint32_t id = 0;
    std::optional<std::string> name;
    bool hasOutput = false;
};
using AudioDeviceList = std::function<std::vector<AudioDevice>()>;

// Whether the first output device whose lower-cased name holds `device` is another than the
// tap's output. An empty text asks nothing and gives false.
bool voiceElsewhere(const std::string& device, std::uint32_t tapOutput, const AudioDeviceList& devices);
