#pragma once

#include "talk/MacTalkRecording.h"

// A recorder that captures nothing and records what it was asked to do.
class FakeTalkRecording final : public MacTalkRecording {
public:
    int starts = 0;
    int stops = 0;
    int cancels = 0;
    bool held = false;

    double elapsed() const override { return 0; }
    QList<float> samples() const override { return {}; }
    QString partialTranscript() const override { return {}; }
    void start() override { ++starts; }
    std::optional<QByteArray> stop() override
    {
        ++stops;
        return std::nullopt;
    }
    void cancel() override { ++cancels; }
    void setHeld(bool isHeld) override { held = isHeld; }
    QCoro::Task<FinalTranscript> finalTranscript(QString fallback, double) override
    {
        co_return FinalTranscript{std::move(fallback), false};
    }
    void setHandlers(std::function<void(double)>, std::function<void(const QString&)>, std::function<void()>) override {}
};
