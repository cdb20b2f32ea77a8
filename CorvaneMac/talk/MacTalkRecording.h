#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/CancelToken.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A recorder of one talk capture: 16 kHz mono samples, the live level and the live preview text.
// Used on the main thread; the handlers are called there.
class MacTalkRecording {
public:
    struct FinalTranscript {
        QString text;
        bool reachedFinal = false;
    };

    virtual ~MacTalkRecording() = default;

    // Seconds since recording started; 0 before the start.
    virtual double elapsed() const = 0;
    virtual QList<float> samples() const = 0;
    // The latest partial text of the live preview; empty when there is none.
    virtual QString partialTranscript() const = 0;
    // Opens the microphone and ends once it captures; throws when capture cannot start, and
    // CancellationError once the token is cancelled. The recorder must outlive the wait.
    virtual QCoro::Task<> start(CancelToken token) = 0;
    // start(), and cancel() when it fails or is cancelled; whether the recorder now captures.
    QCoro::Task<bool> startOrCancel(CancelToken token)
    {
        bool started = true;
        try {
            co_await start(std::move(token));
        } catch (...) {
            started = false;
        }
        if (!started)
            cancel();
        co_return started;
    }
    // Ends capturing; the clip, or none when nothing usable was captured.
    virtual std::optional<QByteArray> stop() = 0;
    // Ends capturing and discards everything.
    virtual void cancel() = 0;
    // While the talk key is held the recorder never ends speech on its own.
    virtual void setHeld(bool held) = 0;
    // Waits at most `timeout` seconds for the preview's final text; the fallback and false when
    // none arrives.
    virtual QCoro::Task<FinalTranscript> finalTranscript(QString fallback, double timeout) = 0;
    virtual void setHandlers(std::function<void(double level)> onLevel, std::function<void(const QString& partial)> onPartial,
                             std::function<void()> onAutoStop) = 0;
};
