/*
 * Finds the null sinks of taps that have ended, sends their streams back to another output and
 * unloads the sinks' modules. sweepLeftovers() connects, takes the lock and decides by pid which
 * sinks are left over; releaseTapSinks() sends the requests and waits for the answers.
 * isRunningTap() is the default test for a live tap.
 */
#include "LeftoverSweep.h"

#include "ControlProgress.h"
#include "ProcessTable.h"

#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <vector>

namespace {

constexpr std::uint64_t LookupLimit = 500'000'000;
// Once connected, the moves and unloads get this long.
constexpr std::uint64_t ReleaseLimit = 1'000'000'000;

std::string nameOf(const PulseConnection::Sink& sink)
{
    return sink.description.empty() ? sink.name : sink.description;
}

}  // namespace

bool isRunningTap(pid_t pid, const std::string& procRoot)
{
    const ProcessTable table(monotonicNow, procRoot);
    const auto arguments = table.commandArguments(pid, monotonicNow() + LookupLimit);
    // A process whose arguments cannot be had counts as not running, and so does one started with
    // a first argument other than "run".
    if (!arguments || arguments->size() < 2 || (*arguments)[1] != "run")
        return false;
    const std::string& program = arguments->front();
    const std::size_t slash = program.rfind('/');
    return (slash == std::string::npos ? program : program.substr(slash + 1)) == "corvane-tap";
}

std::size_t releaseTapSinks(PulseConnection& pulse, const std::function<bool(pid_t)>& gone, std::uint64_t deadline,
                            std::string* target)
{
    if (!pulse.ready())
        return 0;
    std::vector<pa_operation*> operations;
    std::size_t moved = 0;
    for (const auto& [index, sink] : pulse.sinks()) {
        if (!sink.tapPid || !gone(*sink.tapPid))
            continue;
        // Streams of a sink the server unloads go to its default anyway; moved first, they go
        // where they belong even when the server would not rescue them.
        if (const PulseConnection::Sink* back = pulse.restoreTarget(sink.restore)) {
            for (const auto& [inputIndex, input] : pulse.sinkInputs()) {
                if (input.sink != index)
                    continue;
                operations.push_back(pa_context_move_sink_input_by_index(pulse.context(), inputIndex, back->index,
                                                                         PulseConnection::answered, &pulse));
                ++moved;
            }
            if (target)
                *target = nameOf(*back);
        }
        // Sent after this sink's moves: the server handles one connection's requests in order, so
        // the streams are moved before the sink goes.
        operations.push_back(
            pa_context_unload_module(pulse.context(), sink.ownerModule, PulseConnection::answered, &pulse));
    }
    // Waits only once everything is sent, and against one shared deadline, so the time allowed
    // does not grow with the number of requests.
    for (pa_operation* operation : operations)
        pulse.await(operation, deadline);
    return moved;
}

std::size_t sweepLeftovers(PulseConnection& pulse, std::chrono::nanoseconds limit, const TapAlive& alive)
{
    if (!pulse.connect(limit))
        return 0;
    const PulseConnection::Lock lock(pulse);
    const std::uint64_t deadline = monotonicNow() + ReleaseLimit;
    const pid_t own = ::getpid();
    std::size_t swept = 0;
    // Counts as it answers, which works because releaseTapSinks() asks once for each sink that
    // carries a tap pid.
    const auto gone = [&](pid_t pid) {
        const bool leftover = pid == own || !alive(pid);
        swept += leftover ? 1 : 0;
        return leftover;
    };
    releaseTapSinks(pulse, gone, deadline);
    return swept;
}
