#pragma once

#include "AudioRing.h"
#include "Engine.h"
#include "PulseConnection.h"

#include <sys/types.h>

#include <memory>

class DSP;
struct pa_stream;

// The engine on the sound server: a null sink "Corvane Tap" at the default output's rate takes
// every stream of the default output except the excluded processes' (matched by their
// application.process.id); its monitor is captured, run through the chain into a ring, and played
// from the ring to the default output. The sink names the tap's pid and the output its streams
// came from, so a sweep can undo what a dead tap left. Capture and playback run on the
// connection's thread.
class PulseEngine final : public Engine {
public:
    static constexpr const char* SinkName = "corvane_tap";

    PulseEngine(Shared& sh, PreviewSlot& slot, PulseConnection& pulse, EngineLog log);
    ~PulseEngine() override;

    void build(const std::vector<std::uint32_t>& exclude, double room) override;
    void teardown(const std::string& reason) override;
    bool kick() override;
    bool updateExclusion(const std::vector<std::uint32_t>& exclude) override;
    bool ioRunning() override;
    std::optional<OutputDevice> defaultOutput() override;
    std::vector<AudioDevice> devices() override;

private:
    struct Callbacks;
    friend struct Callbacks;

    void openStreams();
    void closeStreams();
    bool streamsSettled() const;
    void consider(const PulseConnection::SinkInput& input);
    const PulseConnection::Sink* nullSink() const;
    bool loadPending() const;
    void keepDefault();
    void capture(const float* in, std::size_t frames);
    void play(pa_stream* stream, std::size_t bytes);
    std::string liveLine() const;

    PulseConnection& m_pulse;
    const EngineLog m_log;
    const pid_t m_pid;
    const std::function<bool(pid_t)> m_isOwn = [pid = m_pid](pid_t tap) { return tap == pid; };
    std::string m_outSink;  // the saved sink's name
    pa_stream* m_capture = nullptr;
    pa_stream* m_playback = nullptr;
    pa_operation* m_loading = nullptr;
    std::uint32_t m_module;
    int m_loadError = 0;
    std::unique_ptr<DSP> m_dsp;
    AudioRing m_ring;
    std::size_t m_fragment = 0;  // frames
    std::size_t m_target = 0;    // frames
    bool m_flowing = false;
};
