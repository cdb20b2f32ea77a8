#pragma once

#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/SignalWait.h"
#include "talk/MacTalkRecording.h"

#include <QStringList>

#include <memory>

// What a fake talk recorder was asked and what it answers; it outlives the recorder, which the
// talk controller owns and destroys.
struct FakeRecordingLog {
    // "setHeld(true)", "setHandlers", "start", "stop", "cancel", in order.
    QStringList calls;
    bool held = false;
    // Set for the recorders made after.
    bool refusesStart = false;
    // Starts wait until answerStart(), as a slow microphone would; they then refuse or run.
    bool holdStart = false;
    std::shared_ptr<TaskNotifier> startAnswered = std::make_shared<TaskNotifier>();
    void answerStart()
    {
        holdStart = false;
        Q_EMIT startAnswered->finished();
    }
    std::optional<QByteArray> clip = QByteArray(32'044, 'w');
    QList<float> samples;
    QString partialTranscript;
    // The handlers the controller installed.
    std::function<void(double)> onLevel;
    std::function<void(const QString&)> onPartial;
    std::function<void()> onAutoStop;
};

// A talk recorder that captures nothing; its elapsed time is the clock's uptime since its start,
// always 0 without a clock.
class FakeTalkRecording final : public MacTalkRecording {
public:
    FakeTalkRecording(const Clock& clock, std::shared_ptr<FakeRecordingLog> log) : m_clock(&clock), m_log(std::move(log))
    {
    }
    explicit FakeTalkRecording(std::shared_ptr<FakeRecordingLog> log = std::make_shared<FakeRecordingLog>())
        : m_log(std::move(log))
    {
    }

    double elapsed() const override { return m_startedAt ? uptime() - *m_startedAt : 0; }
    QList<float> samples() const override { return m_log->samples; }
    QString partialTranscript() const override { return m_log->partialTranscript; }
    QCoro::Task<> start(CancelToken token) override
    {
        const std::shared_ptr<FakeRecordingLog> log = m_log;
        log->calls.append(QStringLiteral("start"));
        if (log->holdStart
            && co_await SignalWait(log->startAnswered.get(), &TaskNotifier::finished, token) != SignalWait::End::Emitted)
            throw CancellationError();
        if (log->refusesStart)
            throw std::runtime_error("the microphone refused");
        m_startedAt = uptime();
    }
    std::optional<QByteArray> stop() override
    {
        m_log->calls.append(QStringLiteral("stop"));
        m_startedAt.reset();
        return m_log->clip;
    }
    void cancel() override
    {
        m_log->calls.append(QStringLiteral("cancel"));
        m_startedAt.reset();
    }
    void setHeld(bool held) override
    {
        m_log->calls.append(held ? QStringLiteral("setHeld(true)") : QStringLiteral("setHeld(false)"));
        m_log->held = held;
    }
    QCoro::Task<FinalTranscript> finalTranscript(QString fallback, double) override
    {
        co_return FinalTranscript{std::move(fallback), false};
    }
    void setHandlers(std::function<void(double)> onLevel, std::function<void(const QString&)> onPartial,
                     std::function<void()> onAutoStop) override
    {
        m_log->calls.append(QStringLiteral("setHandlers"));
        m_log->onLevel = std::move(onLevel);
        m_log->onPartial = std::move(onPartial);
        m_log->onAutoStop = std::move(onAutoStop);
    }

private:
    double uptime() const { return m_clock ? m_clock->uptime() : 0; }

    const Clock* m_clock = nullptr;
    std::shared_ptr<FakeRecordingLog> m_log;
    std::optional<double> m_startedAt;
};
