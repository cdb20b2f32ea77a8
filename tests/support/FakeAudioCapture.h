#pragma once

#include "platform/AudioCapture.h"

#include <QString>

#include <memory>
#include <optional>

// A capture stream whose buffers and configuration changes the test makes, on the test's own
// thread. Captures made from one Control share it, so the test keeps the Control while the code
// under test owns the capture.
class FakeAudioCapture final : public AudioCapture {
public:
    struct Control {
        AudioStreamFormat format{16000, 1, AudioStreamFormat::SampleType::float32};
        // start() throws AudioCaptureError with this message.
        std::optional<QString> startFailure;
        Handlers handlers;
        bool running = false;
        int starts = 0;
        int stops = 0;

        // Hands one block to the running stream; false when none runs.
        bool feed(QByteArrayView frames)
        {
            if (!running)
                return false;
            handlers.onBuffer(frames);
            return true;
        }
        void changeConfiguration()
        {
            if (running && handlers.onConfigurationChange)
                handlers.onConfigurationChange();
        }
    };

    explicit FakeAudioCapture(std::shared_ptr<Control> control) : m_control(std::move(control)) {}
    ~FakeAudioCapture() override { stop(); }

    AudioStreamFormat inputFormat(const AudioStreamFormat&) override { return m_control->format; }
    void start(const AudioStreamFormat&, Handlers handlers) override
    {
        ++m_control->starts;
        if (m_control->startFailure)
            throw AudioCaptureError(*m_control->startFailure);
        m_control->handlers = std::move(handlers);
        m_control->running = true;
        m_started = true;
    }
    void stop() override
    {
        if (!m_started)
            return;
        m_started = false;
        ++m_control->stops;
        m_control->running = false;
        m_control->handlers = {};
    }

private:
    std::shared_ptr<Control> m_control;
    bool m_started = false;
};
