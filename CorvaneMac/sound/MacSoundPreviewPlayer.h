#pragma once

// What the sound settings need of a preview player: music with the voice over it, played once.
class MacSoundPreviewPlayer {
public:
    virtual ~MacSoundPreviewPlayer() = default;

    // Starts playing; throws when the output refuses.
    virtual void start() = 0;
    // The output runs and less than the preview's length and 0.2 s passed since start.
    virtual bool isPlaying() const = 0;
    // The voice's linear gain from the next block on, without a ramp.
    virtual void setVoiceGain(float gain) = 0;
    virtual void stop() = 0;
};
