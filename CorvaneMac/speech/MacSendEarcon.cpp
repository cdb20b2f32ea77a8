#include "speech/MacSendEarcon.h"

#include "speech/MacVoiceInputPrefs.h"
#include "speech/WAVEncoding.h"

#include "platform/AudioClipPlayer.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int SampleRate = 24000;
constexpr int SampleCount = 1632;
constexpr int SecondToneStart = 816;
constexpr double Gain = 0.2;
constexpr double SecondHarmonic = 0.22;

// A raised-cosine rise over the first third of the tone, then a gentle fall; the second tone
// falls from 1 to nearly 0. Time runs on across both tones.
double chimeSample(int index)
{
    const double t = double(index) / SampleRate;
    double frequency = 0;
    double envelope = 0;
    if (index < SecondToneStart) {
        frequency = 660;
        const double d = double(index) / SecondToneStart;
        envelope = 0.5 * (1 - std::cos(std::numbers::pi * std::min(3 * d, 1.0))) * (1 - 0.25 * d);
    } else {
        frequency = 880;
        envelope = 0.5 * (1 + std::cos(std::numbers::pi * double(index - SecondToneStart) / SecondToneStart));
    }
    return Gain * envelope *
           (std::sin(2 * std::numbers::pi * frequency * t) + SecondHarmonic * std::sin(4 * std::numbers::pi * frequency * t));
}

}  // namespace

MacSendEarcon::MacSendEarcon(const MacVoiceInputPrefs& prefs) : m_prefs(prefs)
{
}

MacSendEarcon::~MacSendEarcon() = default;

const QByteArray& MacSendEarcon::chimeWAV()
{
    if (m_chimeWAV.isEmpty()) {
        QList<float> samples;
        samples.reserve(SampleCount);
        for (int index = 0; index < SampleCount; ++index)
            samples.append(float(chimeSample(index)));
        m_chimeWAV = encodeWAV(samples, SampleRate);
    }
    return m_chimeWAV;
}

void MacSendEarcon::play()
{
    if (!m_prefs.sendEarconEnabled())
        return;
    // No system sound stands in for the chime here: without an output it stays silent.
    m_player = AudioClipPlayer::start(chimeWAV().sliced(WAVHeaderSize), SampleRate, Volume);
}
