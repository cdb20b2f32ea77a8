// A child for the tap's tests, chosen by TAP_CHILD_MODE so that its arguments are free:
//   stall: a control loop watched by the real watchdog (limits from TAP_CHILD_AFTER_MS and
//          TAP_CHILD_EVERY_MS; the stop path TAP_CHILD_STOP). It creates the file TAP_CHILD_READY
//          once its signal handlers are in, completes a pass every 10 ms until the file
//          TAP_CHILD_STALL appears, and then blocks for good.
//   wait (default): waits for a minute with whatever arguments it was given.

#include "ControlProgress.h"
#include "TapSignals.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t millis(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return (text ? std::strtoull(text, nullptr, 10) : fallback) * 1'000'000;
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
    ::sleep(60);
    return 0;
}
