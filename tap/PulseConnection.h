#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

// The helper's one connection to the sound server (PulseAudio, or PipeWire's pulse server): a
// threaded main loop of its own and a context on it. A subscription keeps the server's sinks, sink
// inputs and default sink in tables, so that readers never wait for the server. Everything on it
// happens under its lock; its callbacks and hooks run on its own thread with the lock held.
class PulseConnection {
public:
    struct Sink {
        std::uint32_t index = 0;
        std::string name;
        std::string description;
        std::uint32_t rate = 0;
        std::uint32_t ownerModule = 0;
        // A tap's null sink names the tap's pid and the sink its streams came from.
        std::optional<pid_t> tapPid;
        std::string restore;
    };
    struct SinkInput {
        std::uint32_t index = 0;
        std::uint32_t sink = 0;
        std::optional<pid_t> pid;  // application.process.id
    };
    // Told on the connection's thread with the lock held.
    struct Hooks {
        std::function<void(const SinkInput&)> sinkInputChanged;
        std::function<void(const Sink&)> sinkChanged;
        std::function<void(std::uint32_t index)> sinkRemoved;
        std::function<void()> defaultChanged;
        std::function<void()> lost;
    };

    // Holds the connection's lock; waits release it.
    class Lock {
    public:
        explicit Lock(const PulseConnection& pulse);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    explicit PulseConnection(std::string clientName = "corvane-tap");
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    void install(Hooks hooks);

    // Connects once (and again after a failure), never starting a server, and fills the tables;
    // false when that did not happen within the limit. Takes the lock itself.
    bool connect(std::chrono::nanoseconds limit);

    // With the lock held:
    bool ready() const;
    // The context's last error, a PA_ERR_ code.
    int error() const;
    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    const std::map<std::uint32_t, Sink>& sinks() const { return m_sinks; }
    const std::map<std::uint32_t, SinkInput>& sinkInputs() const { return m_inputs; }
    const std::string& defaultSinkName() const { return m_defaultSink; }
    const Sink* sinkNamed(const std::string& name) const;
    // The default sink unless it is a tap's null sink.
    const Sink* defaultSink() const;
    // Where a tap's streams go back to: the default sink, else the one they came from.
    const Sink* restoreTarget(const std::string& cameFrom) const;

    // Asks the server for its default sink again, waiting until the deadline.
    void refreshDefault(std::uint64_t deadline);
    // Waits for the operation (taking it over) until the deadline on the monotonic clock, and drops
    // its callback when it is not done by then; true when it finished. A null operation is false.
    bool await(pa_operation* operation, std::uint64_t deadline);
    // Waits until the condition holds or the deadline passes; true when it holds.
    bool waitFor(const std::function<bool()>& condition, std::uint64_t deadline);
    // Wakes whoever waits.
    void signal() const;
    // A success callback for an awaited operation: wakes the waiter (the connection is the user data).
    static void answered(pa_context* context, int success, void* pulse);

private:
    struct Callbacks;
    friend struct Callbacks;

    void startTables();
    bool tablesFilled() const { return m_pendingLists == 0; }
    void dropContext();

    const std::string m_clientName;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    Hooks m_hooks;
    int m_pendingLists = 0;
    std::map<std::uint32_t, Sink> m_sinks;
    std::map<std::uint32_t, SinkInput> m_inputs;
    std::string m_defaultSink;
};

// The property keys of a tap's null sink.
inline constexpr const char* TapPidProperty = "corvane.tap.pid";
inline constexpr const char* TapRestoreProperty = "corvane.tap.restore";

// A sink name in a form module arguments carry whole: bytes other than letters, digits and
// "._:-" become %XX; and back.
std::string encodedSinkName(const std::string& name);
std::string decodedSinkName(const std::string& text);
