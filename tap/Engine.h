#pragma once

#include "TapStatus.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PreviewSlot;
struct Shared;

// A failed step of the engine: what failed and the status it gave (a sound server error code, or
// -1 for a condition the engine found itself).
struct EngineError {
    std::string what;
    int status = -1;

    // what + " failed: " + status, and the server's words for a server error.
    std::string description() const;
};

// The output the engine would play on, as the server last said.
struct OutputDevice {
    std::uint32_t id = 0;
    std::string name;
    double rate = 0;
};

using EngineLog = std::function<void(const std::string& line)>;

// The helper's connection to the sound system: it takes every other application's sound from the
// default output, lets the chain muffle and lower it, and plays it there. The loop owns one and
// drives it; build, teardown, kick and exclusion changes run on the loop's thread.
class Engine {
public:
    Engine(Shared& sh, PreviewSlot& slot)
        : sh(sh)
        , slot(slot)
    {
    }
    virtual ~Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Requires a teardown first when live. Throws EngineError.
    virtual void build(const std::vector<std::uint32_t>& exclude, double room) = 0;
    // Never fails; may be called any number of times; only a teardown of a live engine logs.
    virtual void teardown(const std::string& reason) = 0;
    // Restarts the capture; false when it could not be restarted.
    virtual bool kick() = 0;
    // Leaves the listed processes out from now on; false when the live engine cannot.
    virtual bool updateExclusion(const std::vector<std::uint32_t>& exclude) = 0;
    // Whether capture and playback both run.
    virtual bool ioRunning() = 0;
    // The server's default output as last heard, or none.
    virtual std::optional<OutputDevice> defaultOutput() = 0;
    // The output devices, for the voice's device check; callable from any thread.
    virtual std::vector<AudioDevice> devices() = 0;

    bool running() const { return live; }

    Shared& sh;
    PreviewSlot& slot;
    bool live = false;
    std::uint32_t outID = 0;
    std::string outName;
    double sr = 0;
    std::vector<std::uint32_t> excluded;
    int generation = 0;
    // Times the playback ran dry after sound had come, and the server played silence.
    std::atomic<std::uint64_t> underruns{0};
};

// The text of a list of process objects: "[57, 91]".
std::string processList(const std::vector<std::uint32_t>& objects);
