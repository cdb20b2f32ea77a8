#pragma once

class DSP;
class PreviewSlot;

// One block of the chain's work buffers with the preview mixed in: its music before the chain, so
// it is muffled like the real background, its voice after it, on top. At most MAXF frames.
void renderBuffer(DSP& dsp, PreviewSlot& slot, int n);

// Interleaved stereo in, interleaved stereo out, any number of frames, cut into MAXF chunks. `out`
// may be `in`.
void renderInterleaved(DSP& dsp, PreviewSlot& slot, const float* in, float* out, long frames);
