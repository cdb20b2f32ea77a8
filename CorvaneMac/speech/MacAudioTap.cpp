/*
 * Measures and converts each captured block, then stores the samples in the capped buffer and
 * passes them to the preview if there is one. The level comes from the raw block, so it is
 * reported even when conversion fails. m_converted is scratch space for both handle() and
 * finish(), so the two must not overlap.
 */
#include "speech/MacAudioTap.h"

#include "platform/SpeechRecognizer.h"

#include <algorithm>

void MacSampleBuffer::append(std::span<const float> samples)
{
    const std::lock_guard guard(m_lock);
    const qsizetype room = m_cap - m_samples.size();
    // With room for 100 samples, a block of 160 keeps its first 100.
    const qsizetype taken = std::min<qsizetype>(std::max<qsizetype>(room, 0), static_cast<qsizetype>(samples.size()));
    if (taken == 0)
        return;
    const qsizetype start = m_samples.size();
    m_samples.resize(start + taken);
    std::copy_n(samples.data(), taken, m_samples.data() + start);
}

QList<float> MacSampleBuffer::copy() const
{
    const std::lock_guard guard(m_lock);
    return m_samples;
}

void MacSampleBuffer::clear()
{
    const std::lock_guard guard(m_lock);
    m_samples.clear();
}

MacAudioTap::MacAudioTap(const AudioStreamFormat& input, std::shared_ptr<MacSampleBuffer> buffer,
                         std::shared_ptr<SpeechRecognitionTask> preview, LevelReport report)
    : m_converter(input)
    , m_buffer(std::move(buffer))
    , m_preview(std::move(preview))
    , m_report(std::move(report))
{
}

void MacAudioTap::handle(QByteArrayView frames)
{
    const AudioStreamFormat& input = m_converter.input();
    const double level = MacAudioConverter::rmsLevel(frames, input);
    m_converted.clear();
    if (m_converter.convert(frames, m_converted))
        keep();
    // The lower bounds of 1 prevent division by zero; 480 frames at 48 kHz last 0.01 s.
    const double frameCount = double(frames.size() / std::max(1, input.bytesPerFrame()));
    m_report(level, frameCount / std::max(input.sampleRate, 1));
}

void MacAudioTap::finish()
{
    m_converted.clear();
    m_converter.flush(m_converted);
    keep();
}

void MacAudioTap::keep()
{
    if (m_converted.empty())
        return;
    m_buffer->append(m_converted);
    if (m_preview)
        m_preview->append(m_converted);
}
