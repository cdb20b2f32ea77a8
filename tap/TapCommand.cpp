/*
 * Chooses a command by the first word, runs it and returns its exit code. The run loop's code is
 * returned directly, while the other commands collect their text in two strings that are written
 * out together at the end.
 */
#include "TapCommand.h"

#include "Config.h"
#include "TapPaths.h"
#include "TapRun.h"
#include "TapStatus.h"
#include "TapSwitch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr auto SweepLimit = std::chrono::seconds(2);

int finish(int code, const std::string& out, const std::string& err)
{
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stdout);
    return code;
}

}  // namespace

int runCommand(const std::vector<std::string>& arguments, const TapPaths& paths, const RunSeams& seams)
{
    std::string out;
    std::string err;
    const std::string command = arguments.empty() ? "status" : arguments.front();
    if (command == "run")
        return run(paths, seams);
    // `off` and `status` (the unit's ExecStopPost) also undo what a dead tap left on the server.
    const auto sweep = [&seams] {
        if (seams.sweepLeftovers)
            seams.sweepLeftovers(SweepLimit);
    };
    if (command == "off") {
        const int code = off(paths, out, err);
        // The sweep follows the switch-off, and the text is printed only once both are done.
        sweep();
        return finish(code, out, err);
    }
    if (command == "on")
        return finish(on(paths, "systemctl", out, err), out, err);
    if (command == "status") {
        sweep();
        // The search starts after the command word. Without arguments there is no word to skip,
        // and the offset of 0 keeps the iterator from passing the end of an empty vector.
        const bool asJSON = std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "--json")
            != arguments.end();
        return finish(status(paths, asJSON, out, wallNow()), out, err);
    }
    return finish(2, "usage: corvane-tap run|on|off|status [--json]\n", err);
}
