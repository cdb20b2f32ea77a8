#pragma once

#include "hub/HeardAsCorrections.h"
#include "platform/AsyncTask.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TimerSleeper.h"
#include "talk/MacTalkRecording.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Sleeper;

// The live words of one capture: one on-device recognition fed the capture's audio, its partial
// and final texts corrected with the hub's heard-as map and reported on the main thread, and a
// bounded wait for the final text once the audio has ended. Each recognition is tied to a
// generation; results and time-outs of an older one are dropped. Main thread only, except
// appending audio to request().
class MacAppleSpeechPreview final : public QObject {
    Q_OBJECT

public:
    using FinalText = MacTalkRecording::FinalTranscript;

    // Starts recognising at once. An empty `contextualStrings` leaves the recogniser's own
    // expectations alone. `onText` gets every new text; `sleeper` times the waits for the final
    // text (the monotonic clock when none).
    MacAppleSpeechPreview(SpeechRecognizer& recognizer, const QStringList& contextualStrings,
                          HeardAsCorrections heardAs, std::function<void(const QString&)> onText,
                          Sleeper* sleeper = nullptr, QObject* parent = nullptr);
    // Cancels: a caller still waiting gets the latest text.
    ~MacAppleSpeechPreview() override;

    // Where the capture's 16 kHz audio goes; any thread.
    const std::shared_ptr<SpeechRecognitionTask>& request() const { return m_request; }
    QString latestText() const { return m_latestText; }
    qint64 generation() const { return m_generation; }

    // No more audio comes; the recogniser settles on its final text.
    void endAudio();
    // The settled text and whether the recogniser called it final: at once when settled, else
    // once a final result or an error arrives, the preview is cancelled, or `timeout` seconds
    // passed (the latest text, not final).
    QCoro::Task<FinalText> awaitFinal(double timeout);
    // Settles with the latest text and drops everything that arrives later.
    void cancel();

Q_SIGNALS:
    // The text settled; finalText() holds from now on.
    void settled();

private:
    // Recogniser's thread: rewrites the text and hands it to the main thread.
    static void handleResult(QPointer<MacAppleSpeechPreview> preview, qint64 generation,
                             const HeardAsCorrections& heardAs, std::optional<SpeechRecognitionResult> result,
                             bool failed);
    void applyResult(qint64 generation, std::optional<QString> text, bool isFinal, bool failed);
    void finish(bool isFinal);
    AsyncTask startTimeout(double timeout);

    TimerSleeper m_ownSleeper;
    Sleeper* m_sleeper;
    std::shared_ptr<SpeechRecognitionTask> m_request;
    std::function<void(const QString&)> m_onText;
    qint64 m_generation = 0;
    QString m_latestText;
    std::optional<QString> m_finalText;
    bool m_reachedFinal = false;
    std::vector<std::shared_ptr<std::optional<FinalText>>> m_finalWaiters;
};
