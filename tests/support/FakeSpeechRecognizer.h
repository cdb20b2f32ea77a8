#pragma once

#include "platform/SpeechRecognizer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A recogniser whose results the test sends. It keeps every recognition it started, with what
// it was given and how it was ended; results may be sent from any thread.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    class Recognition final : public SpeechRecognitionTask {
    public:
        Recognition(std::optional<QStringList> contextualStrings, ResultHandler handler)
            : contextualStrings(std::move(contextualStrings))
            , m_handler(std::move(handler))
        {
        }

        void append(std::span<const float> samples) override
        {
            const std::lock_guard guard(m_lock);
            m_samples += static_cast<qsizetype>(samples.size());
        }
        void endAudio() override
        {
            const std::lock_guard guard(m_lock);
            m_audioEnded = true;
        }
        void cancel() override
        {
            const std::lock_guard guard(m_lock);
            m_cancelled = true;
        }

        // Reports as the recogniser's thread would; nothing once cancelled.
        void send(const QString& text, bool isFinal = false) { report(SpeechRecognitionResult{text, isFinal}, false); }
        void fail() { report(std::nullopt, true); }
        // Reports even after cancel(), as a result already on its way would arrive.
        void sendLate(const QString& text) { m_handler(SpeechRecognitionResult{text, false}, false); }

        qsizetype samples() const
        {
            const std::lock_guard guard(m_lock);
            return m_samples;
        }
        bool audioEnded() const
        {
            const std::lock_guard guard(m_lock);
            return m_audioEnded;
        }
        bool cancelled() const
        {
            const std::lock_guard guard(m_lock);
            return m_cancelled;
        }

        const std::optional<QStringList> contextualStrings;

    private:
        void report(std::optional<SpeechRecognitionResult> result, bool failed)
        {
            const std::lock_guard guard(m_lock);
            if (!m_cancelled)
                m_handler(std::move(result), failed);
        }

        ResultHandler m_handler;
        mutable std::mutex m_lock;
        qsizetype m_samples = 0;
        bool m_audioEnded = false;
        bool m_cancelled = false;
    };

    std::shared_ptr<SpeechRecognitionTask> recognize(std::optional<QStringList> contextualStrings,
                                                     ResultHandler handler) override
    {
        auto recognition = std::make_shared<Recognition>(std::move(contextualStrings), std::move(handler));
        recognitions.push_back(recognition);
        return recognition;
    }

    Recognition& last() { return *recognitions.back(); }

    std::vector<std::shared_ptr<Recognition>> recognitions;
};
