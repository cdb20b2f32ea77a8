#pragma once

#include <QtGlobal>

#include <span>

// The voice's render step of the in-app preview, apart from any output so it can be checked
// sample by sample.
namespace PreviewRender {

inline constexpr float KneeLevel = 0.70794576f;  // -3 dBFS
inline constexpr float KneeWidth = 0.18330508f;  // the knee approaches -1 dBFS, never reaching it

// One voice sample at a linear gain: clipped at full scale at exactly 1, else soft-limited above
// the knee.
float shape(float sample, float gain);

// Adds the voice, starting `lead` frames into the preview, to `out` (one mono frame each), for the
// frames from `firstFrame` on.
void addVoice(std::span<const float> voice, qint64 lead, qint64 firstFrame, float gain, std::span<float> out);

}  // namespace PreviewRender
