#pragma once

#include <QtGlobal>

#include <memory>

class QAudioSource;
class QIODevice;

// Records the desktop's default audio input into an open file as a WAV file: 16,000 Hz, one
// channel, 16-bit PCM, through the sound server (PulseAudio, or PipeWire's Pulse server). The file
// is written from its start; stop() completes the header. Main thread only.
class WavFileRecorder final {
public:
    static constexpr int SampleRate = 16000;
    static constexpr qint64 HeaderSize = 44;

    // Whether the desktop has an audio input to record.
    static bool inputAvailable();

    // `fd` is an empty file open for writing that outlives the recorder; it is never closed here.
    explicit WavFileRecorder(int fd);
    ~WavFileRecorder();
    WavFileRecorder(const WavFileRecorder&) = delete;
    WavFileRecorder& operator=(const WavFileRecorder&) = delete;

    // Starts recording; false when it cannot: no input, the sound server refused the stream, or the
    // file could not be written.
    bool record();
    // Stops recording; true when everything recorded and the header reached the file.
    bool stop();

private:
    void drain();

    int m_fd;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_input = nullptr;  // owned by m_source
    quint32 m_dataBytes = 0;
    bool m_writeFailed = false;
};
