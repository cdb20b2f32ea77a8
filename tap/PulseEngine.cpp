#include "PulseEngine.h"

#include "ControlProgress.h"
#include "DSP.h"
#include "LeftoverSweep.h"
#include "NumberText.h"
#include "RenderBuffer.h"
#include "TapSignals.h"

#include <pulse/pulseaudio.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t Millisecond = 1'000'000;
// A build or a teardown waits this long for the server; one that does not answer leaves the rest
// to the loop's audio watchdog, well within the control watchdog's 5 s.
constexpr std::uint64_t BuildLimit = 2000 * Millisecond;
constexpr std::uint64_t TeardownLimit = 1000 * Millisecond;
constexpr std::size_t FrameBytes = 2 * sizeof(float);
constexpr double FragmentSeconds = 0.010;
constexpr double TargetSeconds = 0.030;
// The capture buffer the server keeps for us, in fragments; older sound is dropped.
constexpr std::uint32_t CaptureFragments = 8;

std::size_t framesOf(double rate, double seconds)
{
    return std::max<std::size_t>(1, std::size_t(rate * seconds));
}

pa_sample_spec sampleSpec(double rate)
{
    return pa_sample_spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(rate), 2};
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The sound thread keeps the server's short buffers filled on a busy machine, as the sound
// server's own threads do: real-time where the user's limits allow it, else at a raised priority,
// else as it is. Children never inherit it.
void raiseSoundThreadPriority()
{
    sched_param param{};
    param.sched_priority = 5;
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0)
        return;
    setpriority(PRIO_PROCESS, id_t(::gettid()), -11);
}

void unrefAll(const std::vector<pa_operation*>& operations)
{
    for (pa_operation* operation : operations) {
        if (operation)
            pa_operation_unref(operation);
    }
}

}  // namespace

// The connection's thread calls these with the lock held.
struct PulseEngine::Callbacks {
    static PulseEngine& of(void* userdata) { return *static_cast<PulseEngine*>(userdata); }

    static void loaded(pa_context* context, std::uint32_t index, void* userdata)
    {
        PulseEngine& engine = of(userdata);
        if (index == PA_INVALID_INDEX)
            engine.m_loadError = std::max(pa_context_errno(context), 1);
        else
            engine.m_module = index;
        engine.m_pulse.signal();
    }

    static void streamState(pa_stream* stream, void* userdata)
    {
        PulseEngine& engine = of(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // A stream the server ended, with its sink or otherwise, is an output change.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && engine.live)
            outputChanged.store(true);
        // A new null sink runs its first cycle at its longest latency, seconds; suspended and
        // resumed, it starts again at the capture's.
        if (state == PA_STREAM_READY && stream == engine.m_capture) {
            pa_context* context = engine.m_pulse.context();
            unrefAll({pa_context_suspend_sink_by_name(context, SinkName, 1, nullptr, nullptr),
                      pa_context_suspend_sink_by_name(context, SinkName, 0, nullptr, nullptr)});
        }
        engine.m_pulse.signal();
    }

    // A stream let go before the server answered for it ends once it is there.
    static void orphanState(pa_stream* stream, void*)
    {
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            pa_stream_disconnect(stream);
    }

    static void read(pa_stream* stream, std::size_t, void* userdata)
    {
        PulseEngine& engine = of(userdata);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // A hole carries no data and is skipped.
            if (data && engine.m_dsp)
                engine.capture(static_cast<const float*>(data), bytes / FrameBytes);
            pa_stream_drop(stream);
        }
    }

    static void write(pa_stream* stream, std::size_t bytes, void* userdata) { of(userdata).play(stream, bytes); }

    static void underflow(pa_stream*, void* userdata)
    {
        PulseEngine& engine = of(userdata);
        if (engine.m_flowing)
            engine.underruns.fetch_add(1, std::memory_order_relaxed);
    }

    static void prepareSoundThread(pa_mainloop_api*, void*)
    {
        setFlushToZero(true);
        raiseSoundThreadPriority();
    }
};

PulseEngine::PulseEngine(Shared& sh, PreviewSlot& slot, PulseConnection& pulse, EngineLog log)
    : Engine(sh, slot)
    , m_pulse(pulse)
    , m_log(std::move(log))
    , m_pid(::getpid())
    , m_module(PA_INVALID_INDEX)
{
    PulseConnection::Hooks hooks;
    hooks.sinkInputChanged = [this](const PulseConnection::SinkInput& input) { consider(input); };
    hooks.sinkChanged = [this](const PulseConnection::Sink& sink) {
        // A null sink of ours that is not the live one came too late for its build: it goes.
        const bool current = live && sink.name == SinkName;
        if (sink.tapPid == m_pid && !current && !loadPending())
            pa_operation_unref(pa_context_unload_module(m_pulse.context(), sink.ownerModule, nullptr, nullptr));
    };
    hooks.sinkRemoved = [this](std::uint32_t index) {
        if (live && index == outID)
            outputChanged.store(true);
    };
    hooks.defaultChanged = [this] {
        keepDefault();
        const PulseConnection::Sink* fallback = m_pulse.defaultSink();
        if (live && fallback && fallback->name != m_outSink)
            outputChanged.store(true);
    };
    hooks.lost = [this] {
        if (live)
            outputChanged.store(true);
    };
    m_pulse.install(std::move(hooks));
}

PulseEngine::~PulseEngine()
{
    m_pulse.install({});
    const PulseConnection::Lock lock(m_pulse);
    closeStreams();
    if (m_loading)
        pa_operation_unref(m_loading);
}

void PulseEngine::build(const std::vector<std::uint32_t>& exclude, double room)
{
    const std::uint64_t deadline = monotonicNow() + BuildLimit;
    if (!m_pulse.connect(std::chrono::nanoseconds(BuildLimit))) {
        const PulseConnection::Lock lock(m_pulse);
        throw EngineError{"connect to the sound server", m_pulse.error()};
    }
    const PulseConnection::Lock lock(m_pulse);
    // A default that is gone, or a tap's sink, may be news the server has not sent yet.
    if (!m_pulse.defaultSink())
        m_pulse.refreshDefault(deadline);
    const PulseConnection::Sink* out = m_pulse.defaultSink();
    if (!out)
        throw EngineError{"no default output device", -1};
    outID = out->index;
    outName = out->description.empty() ? out->name : out->description;
    m_outSink = out->name;
    sr = out->rate > 0 ? double(out->rate) : 48000.0;
    excluded = exclude;

    releaseTapSinks(m_pulse, m_isOwn, deadline);
    m_dsp = std::make_unique<DSP>(sr, sh, room);
    ++generation;
    m_fragment = framesOf(sr, FragmentSeconds);
    m_target = framesOf(sr, TargetSeconds);
    m_ring.allocate(std::max<std::size_t>(2 * DSP::MAXF, framesOf(sr, 0.5)));
    m_flowing = false;
    m_module = PA_INVALID_INDEX;
    m_loadError = 0;
    const std::string arguments = std::string("sink_name=") + SinkName + " rate=" + std::to_string(std::uint32_t(sr))
        + " channels=2 channel_map=front-left,front-right format=float32le sink_properties='device.description=\"Corvane "
          "Tap\" "
        + TapPidProperty + "=" + std::to_string(m_pid) + " " + TapRestoreProperty + "=" + encodedSinkName(m_outSink) + "'";
    m_loading = pa_context_load_module(m_pulse.context(), "module-null-sink", arguments.c_str(), Callbacks::loaded, this);
    if (!m_loading)
        throw EngineError{"load module-null-sink", m_pulse.error()};
    // The server takes requests in order: the streams find the sink loaded before them.
    openStreams();
    live = true;
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(m_pulse.mainloop()), Callbacks::prepareSoundThread, nullptr);
    for (const auto& [index, input] : m_pulse.sinkInputs())
        consider(input);
    keepDefault();

    m_pulse.waitFor([this] { return m_loadError != 0 || streamsSettled(); }, deadline);
    if (m_loadError != 0)
        throw EngineError{"load module-null-sink", m_loadError};
    for (pa_stream* stream : {m_capture, m_playback}) {
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
            throw EngineError{stream == m_capture ? "capture stream" : "playback stream", m_pulse.error()};
    }
    if (m_log)
        m_log(liveLine());
}

void PulseEngine::openStreams()
{
    const pa_sample_spec spec = sampleSpec(sr);
    pa_channel_map map{};
    pa_channel_map_init_stereo(&map);
    const auto bytes = [](std::size_t frames) { return std::uint32_t(frames * FrameBytes); };
    const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);

    m_capture = pa_stream_new(m_pulse.context(), "Corvane Tap capture", &spec, &map);
    m_playback = pa_stream_new(m_pulse.context(), "Corvane Tap", &spec, &map);
    if (!m_capture || !m_playback)
        throw EngineError{"create streams", m_pulse.error()};
    for (pa_stream* stream : {m_capture, m_playback})
        pa_stream_set_state_callback(stream, Callbacks::streamState, this);
    pa_stream_set_read_callback(m_capture, Callbacks::read, this);
    pa_stream_set_write_callback(m_playback, Callbacks::write, this);
    pa_stream_set_underflow_callback(m_playback, Callbacks::underflow, this);

    const pa_buffer_attr captureBuffer{bytes(CaptureFragments * m_fragment), std::uint32_t(-1), std::uint32_t(-1),
                                       std::uint32_t(-1), bytes(m_fragment)};
    const std::string monitor = std::string(SinkName) + ".monitor";
    if (pa_stream_connect_record(m_capture, monitor.c_str(), &captureBuffer, flags) < 0)
        throw EngineError{"capture stream", m_pulse.error()};
    const pa_buffer_attr playbackBuffer{std::uint32_t(-1), bytes(m_target), std::uint32_t(-1), bytes(m_fragment),
                                        std::uint32_t(-1)};
    if (pa_stream_connect_playback(m_playback, m_outSink.c_str(), &playbackBuffer, flags, nullptr, nullptr) < 0)
        throw EngineError{"playback stream", m_pulse.error()};
}

bool PulseEngine::streamsSettled() const
{
    const auto settled = [](pa_stream* stream) { return pa_stream_get_state(stream) != PA_STREAM_CREATING; };
    return settled(m_capture) && settled(m_playback);
}

void PulseEngine::closeStreams()
{
    // Under the lock no callback runs; once their callbacks are gone, none uses this build's chain.
    for (pa_stream** stream : {&m_capture, &m_playback}) {
        if (!*stream)
            continue;
        pa_stream_set_read_callback(*stream, nullptr, nullptr);
        pa_stream_set_write_callback(*stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(*stream, nullptr, nullptr);
        if (pa_stream_get_state(*stream) == PA_STREAM_CREATING)
            pa_stream_set_state_callback(*stream, Callbacks::orphanState, nullptr);
        else
            pa_stream_set_state_callback(*stream, nullptr, nullptr);
        pa_stream_disconnect(*stream);
        pa_stream_unref(*stream);
        *stream = nullptr;
    }
}

void PulseEngine::teardown(const std::string& reason)
{
    const PulseConnection::Lock lock(m_pulse);
    const bool wasLive = live;
    closeStreams();
    live = false;
    m_dsp.reset();
    if (m_loading) {
        // A load still on its way is unloaded when its sink appears.
        pa_operation_cancel(m_loading);
        pa_operation_unref(m_loading);
        m_loading = nullptr;
    }
    std::string target;
    const std::size_t moved = releaseTapSinks(m_pulse, m_isOwn, monotonicNow() + TeardownLimit, &target);
    if (wasLive && m_log) {
        m_log("down (" + reason + "): null sink removed, " + std::to_string(moved) + " stream(s) back on "
              + (target.empty() ? std::string("the server's choice") : quotedText(target)));
    }
}

const PulseConnection::Sink* PulseEngine::nullSink() const
{
    const PulseConnection::Sink* sink = m_pulse.sinkNamed(SinkName);
    return sink && sink->tapPid == m_pid ? sink : nullptr;
}

bool PulseEngine::loadPending() const
{
    return m_loading && pa_operation_get_state(m_loading) == PA_OPERATION_RUNNING;
}

void PulseEngine::consider(const PulseConnection::SinkInput& input)
{
    if (!live || input.pid == m_pid)
        return;
    const bool spared = input.pid && contains(excluded, std::uint32_t(*input.pid));
    pa_operation* operation = nullptr;
    if (input.sink == outID && !spared) {
        operation = pa_context_move_sink_input_by_name(m_pulse.context(), input.index, SinkName, nullptr, nullptr);
    } else if (const PulseConnection::Sink* own = nullSink(); own && input.sink == own->index && spared) {
        // A route the server remembered put a spared stream into the null sink.
        operation = pa_context_move_sink_input_by_index(m_pulse.context(), input.index, outID, nullptr, nullptr);
    }
    if (operation)
        pa_operation_unref(operation);
}

void PulseEngine::keepDefault()
{
    const PulseConnection::Sink* chosen = m_pulse.sinkNamed(m_pulse.defaultSinkName());
    // A server that makes a new sink its default gets its own one back.
    if (chosen && chosen->tapPid == m_pid && !m_outSink.empty())
        pa_operation_unref(pa_context_set_default_sink(m_pulse.context(), m_outSink.c_str(), nullptr, nullptr));
}

bool PulseEngine::kick()
{
    const PulseConnection::Lock lock(m_pulse);
    if (m_capture && pa_stream_get_state(m_capture) == PA_STREAM_READY) {
        pa_operation* cork = pa_stream_cork(m_capture, 1, nullptr, nullptr);
        pa_operation* uncork = pa_stream_cork(m_capture, 0, nullptr, nullptr);
        unrefAll({cork, uncork});
        if (cork && uncork)
            return true;
    }
    if (m_log)
        m_log("watchdog: restart of the capture failed " + EngineError{"uncork the capture", m_pulse.error()}.description());
    return false;
}

bool PulseEngine::updateExclusion(const std::vector<std::uint32_t>& exclude)
{
    const PulseConnection::Lock lock(m_pulse);
    if (!live || !m_pulse.ready())
        return false;
    excluded = exclude;
    for (const auto& [index, input] : m_pulse.sinkInputs())
        consider(input);
    return true;
}

bool PulseEngine::ioRunning()
{
    const PulseConnection::Lock lock(m_pulse);
    const auto runs = [](pa_stream* stream) { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; };
    return runs(m_capture) && runs(m_playback);
}

std::optional<OutputDevice> PulseEngine::defaultOutput()
{
    const PulseConnection::Lock lock(m_pulse);
    const PulseConnection::Sink* chosen = m_pulse.sinkNamed(m_pulse.defaultSinkName());
    // Our own sink as the default is a choice the server made and we undo.
    if (chosen && chosen->tapPid == m_pid)
        chosen = m_pulse.sinkNamed(m_outSink);
    if (!chosen || chosen->tapPid)
        return std::nullopt;
    return OutputDevice{chosen->index, chosen->description.empty() ? chosen->name : chosen->description,
                        double(chosen->rate)};
}

std::vector<AudioDevice> PulseEngine::devices()
{
    const PulseConnection::Lock lock(m_pulse);
    std::vector<AudioDevice> list;
    for (const auto& [index, sink] : m_pulse.sinks()) {
        if (!sink.tapPid)
            list.push_back(AudioDevice{index, sink.description.empty() ? sink.name : sink.description, true});
    }
    return list;
}

void PulseEngine::capture(const float* in, std::size_t frames)
{
    while (frames > 0) {
        std::size_t n = frames;
        float* out = m_ring.reserve(n);
        renderInterleaved(*m_dsp, slot, in, out, long(n));
        m_ring.commit(n);
        in += 2 * n;
        frames -= n;
    }
    m_flowing = true;
    // The playback takes new sound at once when it has room, not at its next request.
    if (m_playback && pa_stream_get_state(m_playback) == PA_STREAM_READY) {
        const std::size_t room = pa_stream_writable_size(m_playback);
        if (room != std::size_t(-1) && room > 0)
            play(m_playback, room);
    }
}

void PulseEngine::play(pa_stream* stream, std::size_t bytes)
{
    // Sound waiting beyond this request and two fragments only adds delay.
    m_ring.keepNewest(bytes / FrameBytes + 2 * m_fragment);
    // What is not there yet is written when it comes: the server's buffer bridges the wait, and
    // plays silence only when it runs dry (an underrun).
    std::size_t frames = std::min(bytes / FrameBytes, m_ring.level());
    while (frames > 0) {
        void* data = nullptr;
        std::size_t chunk = frames * FrameBytes;
        if (pa_stream_begin_write(stream, &data, &chunk) < 0 || !data || chunk < FrameBytes)
            return;
        const std::size_t got = m_ring.take(static_cast<float*>(data), std::min(frames, chunk / FrameBytes));
        pa_stream_write(stream, data, got * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        frames -= got;
    }
}

std::string PulseEngine::liveLine() const
{
    const auto ms = [this](std::size_t frames) { return formatted("%.1f", double(frames) / sr * 1000); };
    const std::string sink = m_module == PA_INVALID_INDEX
        ? std::string("(the sound server has not answered yet)")
        : "(module " + std::to_string(m_module) + ")";
    return "live: null sink " + std::string(SinkName) + " " + sink + ", excludes processes " + processList(excluded)
        + " -> " + quotedText(outName) + " @ " + std::to_string(std::int64_t(sr)) + " Hz; capture fragment "
        + std::to_string(m_fragment) + " frames (" + ms(m_fragment) + " ms), playback target "
        + std::to_string(m_target) + " frames (" + ms(m_target) + " ms)";
}
