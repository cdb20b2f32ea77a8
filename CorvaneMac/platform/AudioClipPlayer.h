#pragma once

#include <QByteArray>

#include <memory>

class QAudioSink;
class QBuffer;

// A short clip of 16-bit mono samples played once from memory on the default output, at a linear
// volume from 0 to 1. Playback stops when the player goes. Main thread only.
class AudioClipPlayer final {
public:
    // The player of a clip that has started, or none when there is no output that plays this
    // format; either way nothing is reported.
    static std::unique_ptr<AudioClipPlayer> start(QByteArray samples, int sampleRate, double volume);

    ~AudioClipPlayer();
    AudioClipPlayer(const AudioClipPlayer&) = delete;
    AudioClipPlayer& operator=(const AudioClipPlayer&) = delete;

private:
    AudioClipPlayer(std::unique_ptr<QBuffer> samples, std::unique_ptr<QAudioSink> sink);

    std::unique_ptr<QBuffer> m_samples;
    std::unique_ptr<QAudioSink> m_sink;  // reads m_samples, so it goes first
};
