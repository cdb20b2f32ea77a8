/*
 * Turns a configuration into the numbers the sound chain follows, a sound override taking the
 * place of the plain setting it covers. targets makes the choices with the help of muffleHz and
 * voiceVolumeDb, and describe prints the outcome beside the raw settings.
 */
#include "Targets.h"

#include "Config.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

double muffleHz(int muffle)
{
    const double m = std::clamp(muffle, 0, 100);
    // Equal muffle steps divide the frequency by equal factors: 50 gives the geometric mean of 20
    // kHz and 250 Hz, about 2236 Hz.
    return OPEN_HZ * std::pow(MUFFLE_FLOOR_HZ / OPEN_HZ, m / 100);
}

double voiceVolumeDb(int volume)
{
    return 40 * std::log10(std::clamp(volume, 10, 100) / 100.0);
}

Targets targets(const Config& config)
{
    const SoundOverrides& sound = config.sound;
    Targets result;
    result.closedHz = sound.muffle ? muffleHz(*sound.muffle) : config.cutoff;
    if (sound.voiceVolume) {
        const double f = std::clamp(*sound.voiceVolume, 10, 100) / 100.0;
        // Squaring agrees with the factor 40 in voiceVolumeDb: volume 50 gives level 0.25, which
        // is about -12 dB.
        result.voiceLevel = f * f;
        result.voiceGainDb = voiceVolumeDb(*sound.voiceVolume) + config.outputGainDb;
    } else {
        result.voiceLevel = 1;
        result.voiceGainDb = config.outputGainDb;
    }
    if (sound.backgroundLevel) {
        // The override sets the whole background level, so gainDb is left out: 35 gives 1 * 0.35.
        result.closedGain = 1;
        result.duck = *sound.backgroundLevel / 100.0;
    } else {
        result.closedGain = std::pow(10, config.gainDb / 20);
        result.duck = config.duck;
    }
    result.toneGainDb = config.outputGainDb;
    return result;
}

std::string describe(const Config& config)
{
    const Targets t = targets(config);
    const auto whole = [](double value) { return std::to_string(wholeNumber(value)); };
    return "cutoff=" + whole(config.cutoff) + "Hz q=" + shortestText(config.q) + " gain="
        + shortestText(config.gainDb) + "dB attack=" + whole(config.attackMs) + "ms release="
        + whole(config.releaseMs) + "ms diffuse=" + shortestText(config.diffuse) + " room="
        + shortestText(config.room) + " duck=" + shortestText(config.duck) + " | sound(" + config.sound.source
        + "): closed=" + whole(t.closedHz) + "Hz level=" + formatted("%.3f", t.backgroundLevel())
        + " voice=" + formatted("%+.1f", t.voiceGainDb) + "dB";
}
