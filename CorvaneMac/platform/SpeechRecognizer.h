#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>

// What one recognition reported: the best transcription so far, and whether it is the last.
struct SpeechRecognitionResult {
    QString text;
    bool isFinal = false;
};

// One running recognition of one stretch of speech.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;

    // Any thread (the capture thread): more audio, 16 kHz mono samples.
    virtual void append(std::span<const float> samples) = 0;
    // No more audio comes: the recogniser finishes and reports its final result.
    virtual void endAudio() = 0;
    // Stops the recognition; nothing more is reported.
    virtual void cancel() = 0;
};

// A speech recogniser that runs on this computer; nothing it hears leaves the machine.
class SpeechRecognizer {
public:
    // Called on the recogniser's own thread with a result, or with none when the recognition
    // failed (`failed`); never after cancel() has returned.
    using ResultHandler = std::function<void(std::optional<SpeechRecognitionResult> result, bool failed)>;

    virtual ~SpeechRecognizer() = default;

    // Starts recognising; `contextualStrings`, when given, are words and phrases to expect.
    virtual std::shared_ptr<SpeechRecognitionTask> recognize(std::optional<QStringList> contextualStrings,
                                                             ResultHandler handler) = 0;
};
