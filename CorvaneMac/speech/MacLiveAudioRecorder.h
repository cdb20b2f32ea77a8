#pragma once

#include "hub/MacSTTHints.h"
#include "speech/MacSilenceDetector.h"
#include "talk/MacTalkRecording.h"

#include <QStringList>

#include <optional>

// The live talk recorder: microphone capture at 16 kHz mono with a level meter, an optional
// streaming preview and hands-free end-of-speech detection. The application's recorder factory
// sets the fields below before the capture starts. Main thread only.
class MacLiveAudioRecorder final : public MacTalkRecording {
public:
    std::optional<QString> language;
    std::optional<MacSTTHints> hints;
    // The recipient's display name, for the preview's vocabulary.
    std::optional<QString> targetTitle;
    QStringList sessionNames;
    bool enableStreamingPreview = true;
    bool enableHandsFreeVAD = false;
    MacSilenceDetector vad;

    double level() const { return m_level; }
    bool held() const { return m_held; }

    double elapsed() const override;
    QList<float> samples() const override;
    QString partialTranscript() const override;
    void start() override;
    std::optional<QByteArray> stop() override;
    void cancel() override;
    void setHeld(bool held) override;
    QCoro::Task<FinalTranscript> finalTranscript(QString fallback, double timeout) override;
    void setHandlers(std::function<void(double level)> onLevel, std::function<void(const QString& partial)> onPartial,
                     std::function<void()> onAutoStop) override;

private:
    std::function<void(double)> m_onLevel;
    std::function<void(const QString&)> m_onPartial;
    std::function<void()> m_onAutoStop;
    double m_level = 0;
    QString m_partialTranscript;
    bool m_held = false;
};
