#pragma once

#include "BackgroundProbe.h"
#include "Engine.h"
#include "Permission.h"
#include "SpeakerDiscovery.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

struct TapPaths;

// The clocks the loop reads and its pause between passes.
struct LoopClock {
    std::function<double()> wall;
    std::function<std::uint64_t()> mono;
    std::function<void(std::chrono::nanoseconds)> sleep;

    static LoopClock system();
};

// What `run` and the commands ask of the sound server: whether it takes a connection, a process's
// audio process object, the engine, and the sweep of what dead taps left; the loop's clock, and
// what runs its probes' work (their own threads when not given).
struct RunSeams {
    ServerCheck serverCheck;
    ProcessObjectLookup processObject;
    std::function<std::unique_ptr<Engine>(Shared&, PreviewSlot&, EngineLog)> makeEngine;
    std::function<void(std::chrono::nanoseconds limit)> sweepLeftovers;
    LoopClock clock = LoopClock::system();
    BackgroundProbe<bool>::Post post;
};

// The long-running loop: rereads the configuration, answers preview requests, follows the speaker
// agent, asks for the permission, keeps the engine built on the default output and its callbacks
// coming, closes the background while the persona speaks, and writes the heartbeat, until the stop
// marker appears, a termination signal arrives or the engine fails for good. Returns the exit
// status.
int run(const TapPaths& paths, const RunSeams& seams);
