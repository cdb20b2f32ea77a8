#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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
    // Opens the microphone and starts capturing; throws when capture cannot start.
    virtual void start() = 0;
    // start(), and cancel() when it fails; whether the recorder now captures.
    bool startOrCancel()
    {
        try {
            start();
            return true;
        } catch (...) {
            cancel();
            return false;
        }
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
