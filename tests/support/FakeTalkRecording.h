#pragma once

#include "talk/MacTalkRecording.h"

#include <memory>

// A recorder that captures nothing and records what it was asked to do in `calls`, which a test
// may keep after the recorder is gone.
class FakeTalkRecording final : public MacTalkRecording {
public:
    struct Calls {
        int starts = 0;
        int stops = 0;
        int cancels = 0;
        bool held = false;
    };

    explicit FakeTalkRecording(std::shared_ptr<Calls> calls = std::make_shared<Calls>()) : calls(std::move(calls)) {}

    double elapsed() const override { return 0; }
    QList<float> samples() const override { return {}; }
    QString partialTranscript() const override { return {}; }
    void start() override { ++calls->starts; }
    std::optional<QByteArray> stop() override
    {
        ++calls->stops;
        return std::nullopt;
    }
    void cancel() override { ++calls->cancels; }
    void setHeld(bool held) override { calls->held = held; }
    QCoro::Task<FinalTranscript> finalTranscript(QString fallback, double) override
    {
        co_return FinalTranscript{std::move(fallback), false};
    }
    void setHandlers(std::function<void(double)>, std::function<void(const QString&)>, std::function<void()>) override {}

    const std::shared_ptr<Calls> calls;
};
