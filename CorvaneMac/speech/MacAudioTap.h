#pragma once

#include "platform/AudioCapture.h"
#include "speech/MacAudioConverter.h"

#include <QByteArrayView>
#include <QList>

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class SpeechRecognitionTask;

// The samples of one capture, shared by the recorder and its tap: the tap appends on the capture
// thread, the recorder copies and empties on the main thread, each under the lock, held only for
// that.
class MacSampleBuffer final {
public:
    explicit MacSampleBuffer(qsizetype cap) : m_cap(cap) {}

    // Appends what still fits under the cap and drops the rest.
    void append(std::span<const float> samples);
    QList<float> copy() const;
    void clear();

private:
    mutable std::mutex m_lock;
    QList<float> m_samples;
    const qsizetype m_cap;
};

// What the recorder does with every block the capture stream delivers, on the capture thread:
// measures its level, converts it to 16 kHz mono, keeps the samples, feeds the preview and
// reports the level with the block's duration.
class MacAudioTap final {
public:
    using LevelReport = std::function<void(double level, double duration)>;

    MacAudioTap(const AudioStreamFormat& input, std::shared_ptr<MacSampleBuffer> buffer,
                std::shared_ptr<SpeechRecognitionTask> preview, LevelReport report);

    // False when the input cannot be converted.
    bool isValid() const { return m_converter.isValid(); }

    // Capture thread: one block of whole frames in the input format.
    void handle(QByteArrayView frames);
    // Once the stream has ended: keeps what the converter still held.
    void finish();

private:
    void keep();

    MacAudioConverter m_converter;
    std::shared_ptr<MacSampleBuffer> m_buffer;
    std::shared_ptr<SpeechRecognitionTask> m_preview;
    LevelReport m_report;
    std::vector<float> m_converted;
};
