// A child for the tap's tests, chosen by TAP_CHILD_MODE so that its arguments are free:
//   stall: a control loop watched by the real watchdog (limits from TAP_CHILD_AFTER_MS and
//          TAP_CHILD_EVERY_MS; the stop path TAP_CHILD_STOP). It creates the file TAP_CHILD_READY
//          once its signal handlers are in, completes a pass every 10 ms until the file
//          TAP_CHILD_STALL appears, and then blocks for good.
//   tone: plays a steady sine of TAP_CHILD_HZ hertz (440) at a third of full scale on the default
//         output for a minute, with whatever arguments it was given: as a speaker agent, its argv
//         ends "<dir>/speaker.py run".
//   wait (default): waits for a minute with whatever arguments it was given.

#include "ControlProgress.h"
#include "TapSignals.h"

#include <pulse/simple.h>

#include <unistd.h>

#include <cmath>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t whole(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

std::uint64_t millis(const char* name, std::uint64_t fallback)
{
    return whole(name, fallback) * 1'000'000;
}

int playTone()
{
    constexpr std::uint32_t Rate = 48000;
    const double hertz = double(whole("TAP_CHILD_HZ", 440));
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, Rate, 1};
    const pa_buffer_attr buffer{std::uint32_t(-1), Rate / 50 * 4, std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "tap-test-tone", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr,
                                      &buffer, &error);
    if (!stream)
        return 1;
    std::vector<float> block(Rate / 100);
    for (std::uint64_t frame = 0; frame < 60 * Rate;) {
        for (float& sample : block)
            sample = float(std::sin(2 * M_PI * hertz * double(frame++) / Rate) / 3);
        if (pa_simple_write(stream, block.data(), block.size() * sizeof(float), &error) < 0)
            return 1;
    }
    pa_simple_free(stream);
    return 0;
}

}  // namespace

int main()
{
    const char* mode = std::getenv("TAP_CHILD_MODE");
    if (mode && std::strcmp(mode, "stall") == 0) {
        const char* stop = std::getenv("TAP_CHILD_STOP");
        const std::string stopPath = stop ? stop : "/nonexistent/tap-stop";
        ControlProgress progress;
        const ControlWatchdog watchdog(progress, millis("TAP_CHILD_AFTER_MS", 300), millis("TAP_CHILD_EVERY_MS", 50),
                                       [stopPath] { ::_exit(watchdogExitStatus(quit.load() != 0, stopPath)); });
        installSignalHandlers();
        if (const char* ready = std::getenv("TAP_CHILD_READY"))
            std::fclose(std::fopen(ready, "w"));
        const char* stall = std::getenv("TAP_CHILD_STALL");
        while (!stall || ::access(stall, F_OK) != 0) {
            progress.complete(monotonicNow(), false);
            ::usleep(10'000);
        }
        for (;;)
            ::pause();  // a signal only sets the flag; the loop never comes back
    }
    if (mode && std::strcmp(mode, "tone") == 0)
        return playTone();
    ::sleep(60);
    return 0;
}
