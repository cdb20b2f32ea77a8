/*
 * Runs stereo sound through the DSP chain in the chain's own work buffers, mixing in a preview
 * clip when the slot holds one. Interleaved sound is split into those buffers a chunk at a time,
 * rendered in place and woven back.
 */
#include "RenderBuffer.h"

#include "ControlProgress.h"
#include "DSP.h"
#include "PreviewClip.h"

#include <algorithm>

void renderBuffer(DSP& dsp, PreviewSlot& slot, int n)
{
    const bool ducking = dsp.sh.progress.ducking(monotonicNow());
    slot.withClip([&](PreviewClip* clip) {
        if (!clip) {
            dsp.process(n, ducking);
            return;
        }
        const int frames = std::min(n, DSP::MAXF);
        clip->addBackground(dsp.L.data(), dsp.R.data(), frames);
        // The clip's voice counts as speech, so the music ducks under it even while the control
        // loop asks for no ducking.
        dsp.process(frames, ducking || clip->voiceActive(frames));
        constexpr auto relaxed = std::memory_order_relaxed;
        clip->addVoice(dsp.L.data(), dsp.R.data(), frames, float(dsp.sh.toneGain.load(relaxed)),
                       float(dsp.sh.voiceLevel.load(relaxed)), dsp.sr);
        // The voice joined after the chain, so the sum is limited again here.
        for (int i = 0; i < frames; ++i) {
            dsp.L[std::size_t(i)] = hardLimit(dsp.L[std::size_t(i)]);
            dsp.R[std::size_t(i)] = hardLimit(dsp.R[std::size_t(i)]);
        }
    });
}

void renderInterleaved(DSP& dsp, PreviewSlot& slot, const float* in, float* out, long frames)
{
    for (long done = 0; done < frames;) {
        // If MAXF were 512, 1200 frames would go as 512, 512 and 176. A chunk is read whole before
        // its output is written, which is what lets both pointers be the same.
        const int n = int(std::min<long>(frames - done, DSP::MAXF));
        const float* source = in + 2 * done;
        for (int i = 0; i < n; ++i) {
            dsp.L[std::size_t(i)] = source[2 * i];
            dsp.R[std::size_t(i)] = source[2 * i + 1];
        }
        renderBuffer(dsp, slot, n);
        float* target = out + 2 * done;
        for (int i = 0; i < n; ++i) {
            target[2 * i] = dsp.L[std::size_t(i)];
            target[2 * i + 1] = dsp.R[std::size_t(i)];
        }
        done += n;
    }
}
