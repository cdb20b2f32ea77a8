// Feeds the tap helper's readers what a user or another program might leave in its folder: any
// bytes as the configuration, a sound-mix file, the draft or the heartbeat. Reading never fails
// or blocks, every setting stays within its range, the summary line always forms, and `status`
// gives one of its five states with the exit code that goes with it.
//
// Input: one byte choosing the file (0: config.json, 1: sound-mix.json, 2: sound-mix.draft.json,
// 3: tap-heartbeat, with bgfx configured on), then the file's bytes.

#include "Config.h"
#include "ReadObject.h"
#include "TapPaths.h"
#include "TapStatus.h"
#include "TapFuzzFolder.h"
#include "Targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "TapConfigFuzz: %s\n", what);
        std::abort();
    }
}

const std::string& folder()
{
    static const TapFuzzFolder folder("tap-config-fuzz");
    return folder.path();
}

void put(const std::string& name, const uint8_t* data, size_t size)
{
    std::ofstream(folder() + '/' + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void checkConfig(const Config& config)
{
    check(config.cutoff >= 40 && std::isfinite(config.cutoff), "cutoff out of range");
    check(config.q >= 0.1 && config.q <= 2, "q out of range");
    check(config.gainDb >= -60 && config.gainDb <= 6, "gain out of range");
    check(config.outputGainDb >= -60 && config.outputGainDb <= 24, "output gain out of range");
    check(config.attackMs >= 1 && config.releaseMs >= 1, "times out of range");
    check(config.diffuse >= 0 && config.diffuse <= 1 && config.duck >= 0 && config.duck <= 1, "shares out of range");
    check(config.room >= 0 && config.room <= 0.9, "room out of range");
    const SoundOverrides& sound = config.sound;
    check(!sound.voiceVolume || (*sound.voiceVolume >= 10 && *sound.voiceVolume <= 100), "voice out of range");
    check(!sound.backgroundLevel || (*sound.backgroundLevel >= 0 && *sound.backgroundLevel <= 100), "level out of range");
    check(!sound.muffle || (*sound.muffle >= 0 && *sound.muffle <= 100), "muffle out of range");
    const Targets t = targets(config);
    check(std::isfinite(t.closedGain) && std::isfinite(t.voiceGainDb) && t.closedHz > 0, "targets not finite");
    check(describe(config).rfind("cutoff=", 0) == 0, "no summary");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const names[] = {"config.json", "sound-mix.json", "sound-mix.draft.json", "tap-heartbeat"};
    const std::string name = names[data[0] % 4];
    for (const char* old : names)
        ::unlink((folder() + '/' + old).c_str());
    put(name, data + 1, size - 1);
    if (name == "tap-heartbeat") {
        static const uint8_t on[] = R"({"bgfx": true})";
        put("config.json", on, sizeof on - 1);
    }
    constexpr double Now = 1'800'000'000;
    const Config config = loadConfig(folder(), Now);
    checkConfig(config);
    int signalled = 0;
    const StatusReading reading = readStatus(folder(), Now, [&](pid_t pid) {
        check(pid > 0, "signalled a pid that is not one process");
        ++signalled;
        return 0;
    });
    static const std::string states[] = {"off", "stopped", "stale", "live", "idle"};
    check(std::find(std::begin(states), std::end(states), reading.state) != std::end(states), "unknown state");
    check(reading.exitCode() == (reading.state == "live" || reading.state == "off" ? 0 : 1), "wrong exit code");
    check(signalled <= 1, "signalled more than once");
    std::string out;
    status(TapPaths::inFolder(folder()), data[0] & 4, out, Now, [](pid_t) { return 0; });
    check(out.rfind(data[0] & 4 ? "{" : "corvane-tap: ", 0) == 0, "status printed nothing");
    return 0;
}
