#pragma once

#include "Diffuser.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class ControlProgress;
struct Config;

// Values shared with the audio thread for the whole run. The loop writes the parameters through
// `apply`; the chain writes the meters. All relaxed atomics: each is a value of its own.
struct Shared {
    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                  && std::atomic<std::uint64_t>::is_always_lock_free);

    explicit Shared(const ControlProgress& progress) : progress(progress) {}

    const ControlProgress& progress;
    std::atomic<double> closedHz{600};
    std::atomic<double> q{0.8};
    std::atomic<double> closedGain{1.0};
    std::atomic<double> attackMs{180};
    std::atomic<double> releaseMs{900};
    std::atomic<double> diffuse{0};
    std::atomic<double> duck{0.35};
    std::atomic<double> toneGain{1.0};
    std::atomic<double> voiceLevel{1.0};
    std::atomic<std::uint64_t> calls{0};
    std::atomic<float> peakIn{0};
    std::atomic<float> peakOut{0};
    std::atomic<double> amt{0};
};

// Writes a configuration's parameters into the shared values.
void apply(const Config& config, Shared& sh);

// The processing chain of one engine build: a fourth-order low-pass that glides from 20 kHz to
// the muffle corner as the closing amount rises, the closed gain, the duck, and a blended room.
// Runs on the audio thread in place on L and R; allocates only at construction.
class DSP {
public:
    static constexpr int SUB = 32;
    static constexpr double GLIDE_S = 0.06;
    static constexpr int MAXF = 16384;

    DSP(double sr, Shared& sh, double room);

    void coeffs(double f);
    // Processes the first n frames of L and R; speaking from the argument, or from the ducking lease.
    void process(int n, bool speaking);
    void process(int n);

    const double sr;
    Shared& sh;
    Diffuser diff;
    double amt = 0;
    double duckCur = 1;
    double logHz;
    double gainCur;
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::array<double, 8> z{};
    std::vector<float> L;
    std::vector<float> R;
};

inline constexpr float KNEE = 0.7079458f;     // -3 dBFS
inline constexpr float CEILING = 0.8912508f;  // -1 dBFS

// The preview voice's shaping: gain, then a soft knee that bends towards the ceiling.
float toneStage(float x, float gain);
// Every sample leaving the helper lies within ±1; anything not a number becomes 0.
float hardLimit(float x);
// Flush-to-zero and denormals-are-zero on the calling thread, where the processor has them: a
// filter's tail decaying into denormal numbers costs many times the work of silence.
void setFlushToZero(bool on);
// Input that is not finite becomes 0 before it reaches the filters.
inline float finiteOrZero(float x)
{
    return x - x == 0.0f ? x : 0.0f;
}
