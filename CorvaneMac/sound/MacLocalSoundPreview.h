#pragma once

#include "sound/MacSoundPreviewPlayer.h"

#include <QAudioFormat>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class Clock;
class QAudioSink;
class QIODevice;

// The preview played by the application itself when the tap helper is not live: the music
// unchanged, the voice over it from 2 s on at the chosen gain, on the default output. The voice is
// resampled to the music's 48000 Hz once, when the player is made; each read of the output mixes
// the next block. Main thread only.
class MacLocalSoundPreview final : public MacSoundPreviewPlayer {
public:
    static constexpr int Rate = 48000;
    static constexpr double VoiceLead = 2.0;  // seconds of music before the voice

    // Reads both sample files (as the store writes them); throws MacSoundFileError when either
    // cannot be read. `clock` (the system's when none) times isPlaying.
    MacLocalSoundPreview(const QString& background, const QString& voice, double voiceGainDb,
                         const Clock* clock = nullptr);
    ~MacLocalSoundPreview() override;

    void start() override;
    bool isPlaying() const override;
    void setVoiceGain(float gain) override;
    void stop() override;

    // Seconds: the music, or the voice after its lead when that is longer.
    double length() const { return m_length; }

    // Shared with the output's reads; the gain may be set while they run.
    struct Mix {
        std::vector<float> left, right;  // the music
        std::vector<float> voice;        // at Rate
        qint64 lead = 0;
        qint64 frames = 0;  // the whole preview
        qint64 position = 0;
        std::atomic<float> gain{1.0f};
    };

private:
    std::shared_ptr<Mix> m_mix;
    double m_length = 0;
    const Clock* m_clock;
    std::unique_ptr<Clock> m_ownClock;
    double m_startedAt = 0;
    bool m_started = false;
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;  // reads m_device, so it goes first
};
