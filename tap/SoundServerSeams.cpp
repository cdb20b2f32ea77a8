/*
 * Supplies the functions through which the run loop and the commands reach the sound server. The
 * check, the engine factory and the sweep share ownership of one holder, and whichever runs first
 * constructs the connection.
 */
#include "SoundServerSeams.h"

#include "LeftoverSweep.h"
#include "PulseConnection.h"
#include "PulseEngine.h"

#include <memory>
#include <mutex>

namespace {

// Made on first use, from whichever thread uses it first.
class SharedConnection {
public:
    PulseConnection& get()
    {
        std::call_once(m_made, [this] { m_pulse = std::make_unique<PulseConnection>(); });
        return *m_pulse;
    }

private:
    std::once_flag m_made;
    std::unique_ptr<PulseConnection> m_pulse;
};

}  // namespace

RunSeams soundServerSeams()
{
    const auto pulse = std::make_shared<SharedConnection>();
    RunSeams seams;
    seams.serverCheck = [pulse](std::chrono::nanoseconds limit) { return pulse->get().connect(limit); };
    seams.processObject = [](pid_t pid) { return std::uint32_t(pid); };
    seams.makeEngine = [pulse](Shared& sh, PreviewSlot& slot, EngineLog log) -> std::unique_ptr<Engine> {
        // The engine holds a plain reference to the connection, so these seams must outlive the
        // engine.
        return std::make_unique<PulseEngine>(sh, slot, pulse->get(), std::move(log));
    };
    seams.sweepLeftovers = [pulse](std::chrono::nanoseconds limit) { sweepLeftovers(pulse->get(), limit); };
    return seams;
}
