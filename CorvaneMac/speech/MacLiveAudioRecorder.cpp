#include "speech/MacLiveAudioRecorder.h"

#include <stdexcept>
#include <utility>

// Microphone capture is not wired yet: the recorder never starts, so it never holds a clip, a
// level or a preview text.

double MacLiveAudioRecorder::elapsed() const
{
    return 0;
}

QList<float> MacLiveAudioRecorder::samples() const
{
    return {};
}

QString MacLiveAudioRecorder::partialTranscript() const
{
    return m_partialTranscript;
}

void MacLiveAudioRecorder::start()
{
    throw std::runtime_error("microphone capture is not available");
}

std::optional<QByteArray> MacLiveAudioRecorder::stop()
{
    return std::nullopt;
}

void MacLiveAudioRecorder::cancel() {}

void MacLiveAudioRecorder::setHeld(bool held)
{
    m_held = held;
}

QCoro::Task<MacTalkRecording::FinalTranscript> MacLiveAudioRecorder::finalTranscript(QString fallback, double)
{
    // Without a preview no final text can arrive.
    co_return FinalTranscript{std::move(fallback), false};
}

void MacLiveAudioRecorder::setHandlers(std::function<void(double level)> onLevel,
                                       std::function<void(const QString& partial)> onPartial,
                                       std::function<void()> onAutoStop)
{
    m_onLevel = std::move(onLevel);
    m_onPartial = std::move(onPartial);
    m_onAutoStop = std::move(onAutoStop);
}
