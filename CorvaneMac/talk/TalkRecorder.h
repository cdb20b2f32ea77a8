#pragma once

#include "platform/LocalizedError.h"
#include "talk/MacTalkRecording.h"

#include <QString>

#include <memory>
#include <optional>

// The recorder did not start: the microphone, the sound server or the recording file refused.
class TalkRecorderError final : public LocalizedError {
public:
    const char* what() const noexcept override;
    QString localizedDescription() const override;
};

// The file talk recorder: records the microphone into a WAV file of its own in the user's private
// scratch folder and hands back the file's bytes when the capture ends; the file is deleted after
// every recording. It keeps no samples, has no live preview and never ends a capture by itself.
// Main thread only.
class TalkRecorder final : public MacTalkRecording {
public:
    // Whether the microphone may be used. Desktop applications need no permission here: granted
    // while an audio input exists, denied while none does; undetermined never occurs.
    enum class Mic { granted, denied, undetermined };

    // Every recording's file name begins with this.
    static inline const QString FilePrefix = QStringLiteral("corvane-mac-talk-");
    // A recording file larger than this is not read back.
    static constexpr qint64 LargestFile = 64 * 1024 * 1024;

    static Mic microphonePermission();
    // Asks for the permission; the answer is whether it was granted.
    static QCoro::Task<bool> requestPermission();

    // Records into `folder` (the private scratch folder by default), which is made with mode 0700
    // when missing; without a folder every start fails.
    explicit TalkRecorder(std::optional<QString> folder = defaultFolder());
    ~TalkRecorder() override;

    double elapsed() const override;
    QList<float> samples() const override;
    QString partialTranscript() const override;
    QCoro::Task<> start(CancelToken token) override;
    std::optional<QByteArray> stop() override;
    void cancel() override;
    void setHeld(bool held) override;
    QCoro::Task<FinalTranscript> finalTranscript(QString fallback, double timeout) override;
    void setHandlers(std::function<void(double level)> onLevel, std::function<void(const QString& partial)> onPartial,
                     std::function<void()> onAutoStop) override;

    // Deletes the recordings an earlier run left behind in the private scratch folder, or in
    // `folder`: only this user's entries, and a link itself, never what it points to. Never fails.
    static void removeLeftovers();
    static void removeLeftovers(const QString& folder);

private:
    struct Recording;

    static std::optional<QString> defaultFolder();
    // Ends the recording in progress and deletes its file; the recording, when there was one.
    std::unique_ptr<Recording> end();

    std::optional<QString> m_folder;
    std::unique_ptr<Recording> m_recording;
};
