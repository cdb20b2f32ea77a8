/*
 * Muffles, ducks and blurs stereo sound in blocks, and shapes single samples. apply() stores
 * settings in Shared; process() loads them and eases corner, gain and duck towards them, so these
 * glide instead of jumping. Filter memory and eased values carry over between calls, so blocks
 * must come in order.
 */
#include "DSP.h"

#include "Config.h"
#include "ControlProgress.h"
#include "Targets.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

void apply(const Config& config, Shared& sh)
{
    const Targets t = targets(config);
    constexpr auto relaxed = std::memory_order_relaxed;
    sh.closedHz.store(t.closedHz, relaxed);
    sh.q.store(config.q, relaxed);
    sh.closedGain.store(t.closedGain, relaxed);
    sh.attackMs.store(config.attackMs, relaxed);
    sh.releaseMs.store(config.releaseMs, relaxed);
    sh.diffuse.store(config.diffuse, relaxed);
    sh.duck.store(t.duck, relaxed);
    sh.toneGain.store(std::pow(10, t.toneGainDb / 20), relaxed);
    sh.voiceLevel.store(t.voiceLevel, relaxed);
}

// Starts fully open (amt 0, corner at OPEN_HZ), with the closed corner and gain already at their
// shared values, so the first blocks do not glide towards them. closedHz must be above zero for
// the logarithm.
DSP::DSP(double sr, Shared& sh, double room)
    : sr(sr)
    , sh(sh)
    , diff(sr, room)
    , logHz(std::log(sh.closedHz.load(std::memory_order_relaxed)))
    , gainCur(sh.closedGain.load(std::memory_order_relaxed))
    , L(MAXF, 0.0f)
    , R(MAXF, 0.0f)
{
    coeffs(OPEN_HZ);
}

void DSP::coeffs(double f)
{
    // Keeps the corner below half the sample rate: at 44100 Hz the cap is 19845, so OPEN_HZ is
    // lowered; at 48000 Hz it is 21600 and 20000 stands.
    const double corner = std::min(f, 0.45 * sr);
    const double w = 2 * M_PI * corner / sr;
    const double alpha = std::sin(w) / (2 * sh.q.load(std::memory_order_relaxed));
    const double a0 = 1 + alpha;
    const double cosw = std::cos(w);
    b0 = (1 - cosw) / 2 / a0;
    b1 = (1 - cosw) / a0;
    b2 = b0;
    a1 = -2 * cosw / a0;
    a2 = (1 - alpha) / a0;
}

void DSP::process(int n)
{
    process(n, sh.progress.ducking(monotonicNow()));
}

void DSP::process(int n, bool speaking)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double target = speaking ? 1 : 0;
    // The share of the remaining distance kept per SUB frames: 180 ms at 48000 Hz is 8640 frames,
    // exp(-32 / 8640) is 0.9963, so each step covers about 0.37 % of the way.
    const double kA = std::exp(-SUB / (sr * sh.attackMs.load(relaxed) / 1000));
    double release = sh.releaseMs.load(relaxed);
    // A stuck control loop can never hold the background closed for long.
    if (sh.progress.stale(monotonicNow(), ControlProgress::audioLease))
        release = std::min(release, 100.0);
    const double kR = std::exp(-SUB / (sr * release / 1000));
    const double kG = std::exp(-SUB / (sr * GLIDE_S));
    const double duckTarget = speaking ? sh.duck.load(relaxed) : 1;
    const double kD = std::exp(-1 / (sr * 0.015));
    const double lnClosed = std::log(sh.closedHz.load(relaxed));
    const double closedGain = sh.closedGain.load(relaxed);
    const double diffuse = sh.diffuse.load(relaxed);
    const double lnOpen = std::log(OPEN_HZ);

    float peakIn = 0;
    float peakOut = 0;
    n = std::min(n, MAXF);
    for (int start = 0; start < n; start += SUB) {
        const int end = std::min(start + SUB, n);
        amt += (target - amt) * (1 - (amt < target ? kA : kR));
        logHz += (lnClosed - logHz) * (1 - kG);
        gainCur += (closedGain - gainCur) * (1 - kG);
        // Interpolates logarithms, so the sweep is even in pitch: with amt 0.5 and 600 Hz closed
        // the corner is sqrt(20000 * 600), about 3464 Hz.
        coeffs(std::exp(lnOpen + amt * (logHz - lnOpen)));
        const double dry = 1 - 0.5 * diffuse * amt;
        const double wet = diffuse * amt;
        const double gain = 1 + amt * (gainCur - 1);
        for (int i = start; i < end; ++i) {
            duckCur += (1 - kD) * (duckTarget - duckCur);
            for (int c = 0; c < 2; ++c) {
                float& sample = c == 0 ? L[std::size_t(i)] : R[std::size_t(i)];
                // A NaN let in here would stay in the feedback state z and spoil later samples.
                const double x = finiteOrZero(sample);
                peakIn = std::max(peakIn, float(std::fabs(x)));
                double& s0 = z[std::size_t(2 * c)];
                double& s1 = z[std::size_t(2 * c + 1)];
                // Two second-order sections with the same coefficients run in series. Channel c
                // keeps the first one's state in z[2c] and z[2c + 1], the second one's in z[4 +
                // 2c] and z[5 + 2c].
                const double y1 = b0 * x + s0;
                s0 = b1 * x - a1 * y1 + s1;
                s1 = b2 * x - a2 * y1;
                double& t0 = z[std::size_t(4 + 2 * c)];
                double& t1 = z[std::size_t(5 + 2 * c)];
                const double y2 = b0 * y1 + t0;
                t0 = b1 * y1 - a1 * y2 + t1;
                t1 = b2 * y1 - a2 * y2;
                const double d = diff.process(float(y2), c);
                const float out = hardLimit(float((dry * y2 + wet * d) * gain * duckCur));
                sample = out;
                peakOut = std::max(peakOut, std::fabs(out));
            }
        }
    }
    sh.amt.store(amt, relaxed);
    if (peakIn > sh.peakIn.load(relaxed))
        sh.peakIn.store(peakIn, relaxed);
    if (peakOut > sh.peakOut.load(relaxed))
        sh.peakOut.store(peakOut, relaxed);
    sh.calls.fetch_add(1, relaxed);
}

float toneStage(float x, float gain)
{
    if (gain == 1)
        return std::clamp(x, -1.0f, 1.0f);
    const float y = x * gain;
    const float magnitude = std::fabs(y);
    if (magnitude <= KNEE)
        return y;
    // tanh has slope 1 at zero, so the curve leaves KNEE without a kink and nears CEILING: a
    // magnitude of 1.0 becomes about 0.877.
    const float bent = KNEE + (CEILING - KNEE) * std::tanh((magnitude - KNEE) / (CEILING - KNEE));
    return std::copysign(bent, y);
}

float hardLimit(float x)
{
    if (x > 1.0f)
        return 1.0f;
    if (x < -1.0f)
        return -1.0f;
    // NaN fails both comparisons above and differs from itself, so it ends here as 0; infinities
    // have already become ±1.
    return x == x ? x : 0.0f;
}

void setFlushToZero(bool on)
{
#if defined(__SSE__)
    constexpr unsigned int bits = 0x8040;  // flush to zero and denormals are zero
    _mm_setcsr(on ? _mm_getcsr() | bits : _mm_getcsr() & ~bits);
#else
    (void)on;
#endif
}
