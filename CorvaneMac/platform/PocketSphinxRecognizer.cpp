#include "platform/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the worker and its recognitions share; a recognition may outlive the recogniser.
struct Shared {
    std::mutex lock;
    std::condition_variable wake;
};

// One recognition: what the capture thread queued for it and how it should end.
class Recognition final : public SpeechRecognitionTask {
public:
    Recognition(std::shared_ptr<Shared> shared, SpeechRecognizer::ResultHandler handler)
        : m_shared(std::move(shared))
        , m_handler(std::move(handler))
    {
    }

    void append(std::span<const float> samples) override
    {
        const std::lock_guard guard(m_shared->lock);
        if (m_ended || m_cancelled)
            return;
        m_pending.insert(m_pending.end(), samples.begin(), samples.end());
        m_shared->wake.notify_all();
    }

    void endAudio() override
    {
        const std::lock_guard guard(m_shared->lock);
        m_ended = true;
        m_shared->wake.notify_all();
    }

    void cancel() override
    {
        // The worker holds the same lock while it reports, so no report runs once this returns.
        const std::lock_guard guard(m_shared->lock);
        m_cancelled = true;
        m_shared->wake.notify_all();
    }

    // The worker's view, under the shared lock.
    bool hasWork() const { return m_cancelled || m_ended || !m_pending.empty(); }
    bool cancelled() const { return m_cancelled; }
    bool ended() const { return m_ended; }
    std::vector<float> takePending() { return std::exchange(m_pending, {}); }
    // Under the shared lock; nothing once cancelled.
    void report(std::optional<SpeechRecognitionResult> result, bool failed)
    {
        if (!m_cancelled)
            m_handler(std::move(result), failed);
    }

private:
    std::shared_ptr<Shared> m_shared;
    SpeechRecognizer::ResultHandler m_handler;
    std::vector<float> m_pending;
    bool m_ended = false;
    bool m_cancelled = false;
};

std::vector<int16> toPcm16(const std::vector<float>& samples)
{
    std::vector<int16> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float sample) {
        const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
        return static_cast<int16>(scaled == scaled ? scaled : 0.0f);
    });
    return pcm;
}

}  // namespace

// The worker thread, its queue of recognitions and the decoder it owns.
class PocketSphinxRecognizer::Engine final {
public:
    explicit Engine(Model model) : m_model(std::move(model)) {}

    ~Engine()
    {
        {
            const std::lock_guard guard(m_shared->lock);
            m_stopping = true;
            m_shared->wake.notify_all();
        }
        if (m_worker.joinable())
            m_worker.join();
    }

    std::shared_ptr<SpeechRecognitionTask> enqueue(ResultHandler handler)
    {
        auto recognition = std::make_shared<Recognition>(m_shared, std::move(handler));
        const std::lock_guard guard(m_shared->lock);
        m_queue.push_back(recognition);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
        m_shared->wake.notify_all();
        return recognition;
    }

private:
    void run()
    {
        ps_decoder_t* decoder = nullptr;
        cmd_ln_t* config = nullptr;
        for (;;) {
            std::shared_ptr<Recognition> recognition;
            {
                std::unique_lock guard(m_shared->lock);
                m_shared->wake.wait(guard, [this] { return m_stopping || !m_queue.empty(); });
                if (m_stopping)
                    break;
                recognition = m_queue.front();
            }
            if (!decoder)
                decoder = load(config);
            recognise(decoder, *recognition);
            const std::lock_guard guard(m_shared->lock);
            m_queue.pop_front();
        }
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }

    ps_decoder_t* load(cmd_ln_t*& config) const
    {
        const QByteArray acoustic = QFile::encodeName(m_model.acousticModel);
        const QByteArray language = QFile::encodeName(m_model.languageModel);
        const QByteArray dictionary = QFile::encodeName(m_model.dictionary);
        // Settings for speed over the last bit of accuracy: the preview has to keep up with speech.
        config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
                             "-dict", dictionary.constData(), "-logfn", "/dev/null", "-fwdflat", "no", "-bestpath",
                             "no", "-maxhmmpf", "3000", "-ds", "2", "-topn", "2", "-pl_window", "10", nullptr);
        return config ? ps_init(config) : nullptr;
    }

    void recognise(ps_decoder_t* decoder, Recognition& recognition)
    {
        if (!decoder || ps_start_utt(decoder) < 0) {
            const std::lock_guard guard(m_shared->lock);
            recognition.report(std::nullopt, true);
            return;
        }
        QString reported;
        for (;;) {
            std::vector<float> samples;
            bool ended = false;
            {
                std::unique_lock guard(m_shared->lock);
                m_shared->wake.wait(guard, [&] { return m_stopping || recognition.hasWork(); });
                if (m_stopping || recognition.cancelled())
                    break;
                samples = recognition.takePending();
                ended = recognition.ended();
            }
            if (!samples.empty()) {
                const std::vector<int16> pcm = toPcm16(samples);
                ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, FALSE);
            }
            if (ended) {
                ps_end_utt(decoder);
                const std::lock_guard guard(m_shared->lock);
                recognition.report(SpeechRecognitionResult{hypothesis(decoder), true}, false);
                return;
            }
            const QString text = hypothesis(decoder);
            if (text != reported) {
                reported = text;
                const std::lock_guard guard(m_shared->lock);
                recognition.report(SpeechRecognitionResult{text, false}, false);
            }
        }
        ps_end_utt(decoder);
    }

    static QString hypothesis(ps_decoder_t* decoder)
    {
        const char* text = ps_get_hyp(decoder, nullptr);
        return text ? QString::fromUtf8(text).trimmed() : QString();
    }

    const Model m_model;
    const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::deque<std::shared_ptr<Recognition>> m_queue;
    std::thread m_worker;
    bool m_stopping = false;
};

std::optional<PocketSphinxRecognizer::Model> PocketSphinxRecognizer::installedEnglishModel(const QString& root)
{
    const QString folder = root + QStringLiteral("/en-us");
    Model model{folder + QStringLiteral("/en-us"), folder + QStringLiteral("/en-us.lm.bin"),
                folder + QStringLiteral("/cmudict-en-us.dict")};
    const bool installed = QFileInfo(model.acousticModel).isDir() && QFileInfo(model.languageModel).isFile()
        && QFileInfo(model.dictionary).isFile();
    return installed ? std::optional(std::move(model)) : std::nullopt;
}

PocketSphinxRecognizer::PocketSphinxRecognizer(Model model) : m_engine(std::make_shared<Engine>(std::move(model)))
{
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

std::shared_ptr<SpeechRecognitionTask> PocketSphinxRecognizer::recognize(std::optional<QStringList>,
                                                                         ResultHandler handler)
{
    return m_engine->enqueue(std::move(handler));
}
