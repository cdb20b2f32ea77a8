#pragma once

#include "platform/AsyncTask.h"
#include "platform/AudioCapture.h"
#include "platform/SignalWait.h"

#include <QString>

#include <memory>
#include <optional>

// A capture stream whose buffers and configuration changes the test makes, on the test's own
// thread. Captures made from one Control share it, so the test keeps the Control while the code
// under test owns the capture. A start can be held until the test lets it answer, as a slow sound
// server would.
class FakeAudioCapture final : public AudioCapture {
public:
    struct Control {
        AudioStreamFormat format{16000, 1, AudioStreamFormat::SampleType::float32};
        // start() throws AudioCaptureError with this message.
        std::optional<QString> startFailure;
        // start() waits until answerStart().
        bool holdStart = false;
        Handlers handlers;
        bool running = false;
        int starts = 0;
        int stops = 0;
        // How many starts have ended, well or not.
        int startsEnded = 0;
        TaskNotifier startAnswered;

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
        // A held start goes on: it fails with startFailure, else the stream runs.
        void answerStart()
        {
            holdStart = false;
            Q_EMIT startAnswered.finished();
        }
    };

    explicit FakeAudioCapture(std::shared_ptr<Control> control) : m_control(std::move(control)) {}
    ~FakeAudioCapture() override { stop(); }

    AudioStreamFormat inputFormat(const AudioStreamFormat&) override { return m_control->format; }
    QCoro::Task<> start(AudioStreamFormat, Handlers handlers, CancelToken token) override
    {
        const std::shared_ptr<Control> control = m_control;
        ++control->starts;
        struct Ended {
            Control& control;
            ~Ended() { ++control.startsEnded; }
        } ended{*control};
        if (control->holdStart
            && co_await SignalWait(&control->startAnswered, &TaskNotifier::finished, token)
                   != SignalWait::End::Emitted)
            throw CancellationError();
        if (control->startFailure)
            throw AudioCaptureError(*control->startFailure);
        control->handlers = std::move(handlers);
        control->running = true;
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
