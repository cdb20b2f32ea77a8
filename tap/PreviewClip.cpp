/*
 * Mixes a loaded preview into the output buffers block by block, and swaps clips in and out of the
 * shared slot under its lock. Within a block, voiceActive and addBackground must come before
 * addVoice: they read pos, and addVoice moves it on and sets finished once total is reached.
 */
#include "PreviewClip.h"

#include "DSP.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<float> atLeastOne(const std::vector<float>& samples)
{
    return samples.empty() ? std::vector<float>(1, 0.0f) : samples;
}

}  // namespace

// In the initialisers bgL, bgR and voice name the parameters, so the counts leave out the zero
// that atLeastOne puts into an empty channel. At 48000 Hz the voice starts at frame 96000.
PreviewClip::PreviewClip(std::string id, const std::vector<float>& bgL, const std::vector<float>& bgR,
                         const std::vector<float>& voice, double sr)
    : id(std::move(id))
    , bgL(atLeastOne(bgL))
    , bgR(atLeastOne(bgR))
    , bgCount(int(std::min(bgL.size(), bgR.size())))
    , voice(atLeastOne(voice))
    , voiceCount(int(voice.size()))
    , voiceStart(int(VOICE_AT_S * sr))
    , total(std::max(bgCount, voiceStart + voiceCount))
{
}

bool PreviewClip::voiceActive(int n) const
{
    return voiceStart < pos + n && pos < voiceStart + voiceCount;
}

void PreviewClip::addBackground(float* L, float* R, int n) const
{
    if (finished.load(std::memory_order_relaxed))
        return;
    for (int i = 0; i < n && pos + i < bgCount; ++i) {
        L[i] += bgL[std::size_t(pos + i)];
        R[i] += bgR[std::size_t(pos + i)];
    }
}

void PreviewClip::addVoice(float* L, float* R, int n, float gain, float level, double rate)
{
    if (finished.load(std::memory_order_relaxed))
        return;
    // A negative gain marks a clip not yet heard, whose first block starts at its targets instead
    // of gliding up.
    if (gainCur < 0) {
        gainCur = gain;
        levelCur = level;
    }
    // The 20 ms is a time constant: after 960 frames at 48000 Hz about 63% of the gap is closed.
    const float k = float(std::exp(-1 / (rate * 0.02)));
    const auto glide = [k](float& current, float target) {
        if (current == target)
            return;
        current += (target - current) * (1 - k);
        if (std::fabs(target - current) <= 1e-6f)
            current = target;
    };
    for (int i = 0; i < n; ++i) {
        glide(gainCur, gain);
        glide(levelCur, level);
        const int j = pos + i - voiceStart;
        if (j >= 0 && j < voiceCount) {
            const float v = toneStage(voice[std::size_t(j)], gainCur) * levelCur;
            L[i] += v;
            R[i] += v;
        }
    }
    pos += n;
    if (pos >= total)
        finished.store(true, std::memory_order_relaxed);
}

std::unique_ptr<PreviewClip> PreviewSlot::set(std::unique_ptr<PreviewClip> clip)
{
    const std::lock_guard lock(m_lock);
    std::swap(clip, m_clip);
    return clip;
}

const PreviewClip* PreviewSlot::current()
{
    const std::lock_guard lock(m_lock);
    return m_clip.get();
}
