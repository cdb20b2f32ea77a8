/*
 * Shapes voice samples by gain and limiter and adds them to a mono block; no state is kept, so the
 * caller supplies the position each time.
 */
#include "sound/detail/PreviewRender.h"

#include <algorithm>
#include <cmath>

namespace PreviewRender {

float shape(float sample, float gain)
{
    if (gain == 1.0f)
        return std::clamp(sample, -1.0f, 1.0f);
    const float y = sample * gain;
    const float magnitude = std::abs(y);
    if (magnitude <= KneeLevel)
        return y;
    const float quotient = (magnitude - KneeLevel) / KneeWidth;
    const auto limited = static_cast<float>(KneeLevel + KneeWidth * std::tanh(static_cast<double>(quotient)));
    return std::copysign(limited, y);
}

void addVoice(std::span<const float> voice, qint64 lead, qint64 firstFrame, float gain, std::span<float> out)
{
    const auto count = static_cast<qint64>(voice.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // With lead 100 and firstFrame 90, out[10] receives voice[0]; frames outside the voice
        // leave `out` as it was.
        const qint64 index = firstFrame + static_cast<qint64>(i) - lead;
        if (index >= 0 && index < count)
            out[i] += shape(voice[static_cast<std::size_t>(index)], gain);
    }
}

}  // namespace PreviewRender
