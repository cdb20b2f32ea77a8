#pragma once

#include "hub/MacSTTHints.h"
#include "platform/AudioCapture.h"
#include "platform/LocalizedError.h"
#include "speech/MacSilenceDetector.h"
#include "talk/MacTalkRecording.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class Clock;
class MacAppleSpeechPreview;
class MacAudioTap;
class MacSampleBuffer;
class MacCaptureEngineEvents;
class MacHubModel;
class MacVoiceInputPrefs;
class Sleeper;
class SpeechRecognizer;

// The live talk recorder: records the default microphone for one capture as 16 kHz mono samples
// (at most 60 s), meters its level, shows the words heard so far through the on-device preview,
// and in hands-free mode says when the user has finished speaking. The stream is read and
// converted on a capture thread; the level and the preview's texts come back to the main thread,
// where every operation and handler runs.
class MacLiveAudioRecorder final : public QObject, public MacTalkRecording {
    Q_OBJECT

public:
    // What the owner aims the capture at.
    struct Target {
        std::optional<QString> language;
        std::optional<MacSTTHints> hints;
        // The recipient's display name, for the preview's vocabulary.
        std::optional<QString> title;
        QStringList sessionNames;

        // A capture aimed at `title`, in the hub model's speech language with its hints, knowing
        // the names of all its sessions (each its name trimmed of white space, else its label).
        // Without a hub model, only the title.
        static Target of(const MacHubModel* hub, std::optional<QString> title);
    };

    // What the recorder records with. Pointers must outlive the recorder.
    struct Services {
        // A capture of the default input; none: there is no input.
        std::function<std::unique_ptr<AudioCapture>()> makeCapture;
        // The on-device recogniser for a locale, or none: no preview.
        std::function<std::shared_ptr<SpeechRecognizer>(const QLocale&)> makeRecognizer;
        // Told when the input changes under a capture.
        MacCaptureEngineEvents* engineEvents = nullptr;
        // The system's clocks when none.
        const Clock* clock = nullptr;
        // Times the wait for the preview's final text; the monotonic clock when none.
        Sleeper* sleeper = nullptr;
    };

    // A failure of start() that is not the audio system's own, in the domain "Corvane"; its
    // description is shown as it stands.
    class StartError final : public LocalizedError {
    public:
        StartError(int code, QString description);
        int code() const { return m_code; }
        QString localizedDescription() const override { return m_description; }
        const char* what() const noexcept override;

    private:
        int m_code;
        QString m_description;
    };

    static constexpr qsizetype SampleCap = 960'000;  // 60 s at 16 kHz

    // Reads the voice-input preferences once: later changes do not reach this recorder.
    MacLiveAudioRecorder(const MacVoiceInputPrefs& prefs, Target target, Services services, QObject* parent = nullptr);
    ~MacLiveAudioRecorder() override;

    const Target& target() const { return m_target; }
    double liveLevel() const { return m_liveLevel; }
    bool held() const { return m_held; }
    bool isRecording() const { return m_startedAt.has_value(); }
    bool streamingPreviewEnabled() const { return m_enableStreamingPreview; }
    bool handsFreeEnabled() const { return m_enableHandsFreeVAD; }
    const MacSilenceDetector& detector() const { return m_vad; }
    // The preview that runs while recording, and the one still settling after stop().
    MacAppleSpeechPreview* preview() const { return m_preview.get(); }
    MacAppleSpeechPreview* finishingPreview() const { return m_finishingPreview.get(); }

    double elapsed() const override;
    QList<float> samples() const override;
    QString partialTranscript() const override { return m_partialTranscript; }
    // Throws StartError (no usable input: 2; no conversion: 3) or the audio system's
    // AudioCaptureError, and CancellationError once the token is cancelled.
    QCoro::Task<> start(CancelToken token) override;
    std::optional<QByteArray> stop() override;
    void cancel() override;
    void setHeld(bool held) override;
    QCoro::Task<FinalTranscript> finalTranscript(QString fallback, double timeout) override;
    void setHandlers(std::function<void(double level)> onLevel, std::function<void(const QString& partial)> onPartial,
                     std::function<void()> onAutoStop) override;

    // The locale the preview listens in: the language's own for English, Spanish, Chinese and
    // Japanese, else the user's.
    static QLocale previewLocale(const std::optional<QString>& language);

private:
    std::shared_ptr<MacAppleSpeechPreview> makePreview();
    void resetDetector();
    void applyLevel(quint64 session, double level, double duration);
    void applyPartial(const QString& text);
    void teardown();
    void stopCapture();

    Target m_target;
    Services m_services;
    std::unique_ptr<Clock> m_ownClock;
    bool m_enableStreamingPreview;
    bool m_enableHandsFreeVAD;
    MacSilenceDetector m_vad;
    std::shared_ptr<MacSampleBuffer> m_samples;
    std::unique_ptr<AudioCapture> m_capture;
    std::shared_ptr<MacAudioTap> m_tap;
    std::shared_ptr<MacAppleSpeechPreview> m_preview;
    std::shared_ptr<MacAppleSpeechPreview> m_finishingPreview;
    std::optional<double> m_startedAt;  // uptime
    quint64 m_session = 0;  // tells a level of this recording from a late one of an earlier
    bool m_held = false;
    bool m_autoStopFired = false;
    std::function<void(double)> m_onLevel;
    std::function<void(const QString&)> m_onPartial;
    std::function<void()> m_onAutoStop;
    double m_liveLevel = 0;
    QString m_partialTranscript;
};
