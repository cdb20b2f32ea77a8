/*
 * Runs one recognition request and turns its results into a running preview text, then into one
 * settled final text. Results are posted through the application's event loop to applyResult(),
 * which replaces the latest text and settles on a final or failed result. A time-out or cancel()
 * settles with whatever text came last. awaitFinal() returns at once if that has happened, and
 * otherwise waits for it.
 */
#include "speech/MacAppleSpeechPreview.h"

#include "platform/SignalWait.h"

#include <QCoreApplication>
#include <QPointer>

MacAppleSpeechPreview::MacAppleSpeechPreview(SpeechRecognizer& recognizer, const QStringList& contextualStrings,
                                             HeardAsCorrections heardAs, std::function<void(const QString&)> onText,
                                             Sleeper* sleeper, QObject* parent)
    : QObject(parent)
    , m_sleeper(sleeper ? sleeper : &m_ownSleeper)
    , m_onText(std::move(onText))
{
    // The callback carries this number, so a result still queued when cancel() raises it is
    // dropped in applyResult().
    const qint64 generation = ++m_generation;
    const QPointer<MacAppleSpeechPreview> self(this);
    m_request = recognizer.recognize(
        contextualStrings.isEmpty() ? std::nullopt : std::optional(contextualStrings),
        [self, generation, heardAs = std::move(heardAs)](std::optional<SpeechRecognitionResult> result, bool failed) {
            handleResult(self, generation, heardAs, std::move(result), failed);
        });
}

MacAppleSpeechPreview::~MacAppleSpeechPreview()
{
    cancel();
}

// Can run after the preview is gone: it corrects the text with the callback's own copy of the
// corrections and leaves the preview to the queued call.
void MacAppleSpeechPreview::handleResult(QPointer<MacAppleSpeechPreview> preview, qint64 generation,
                                         const HeardAsCorrections& heardAs,
                                         std::optional<SpeechRecognitionResult> result, bool failed)
{
    std::optional<QString> text;
    if (result)
        text = heardAs.apply(result->text);
    const bool isFinal = result && result->isFinal;
    // The application object outlives every preview; the pointer tells whether this one is gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [preview, generation, text = std::move(text), isFinal, failed] {
            if (preview)
                preview->applyResult(generation, text, isFinal, failed);
        },
        Qt::QueuedConnection);
}

void MacAppleSpeechPreview::applyResult(qint64 generation, std::optional<QString> text, bool isFinal, bool failed)
{
    if (generation != m_generation)
        return;
    if (text) {
        m_latestText = *text;
        if (m_onText)
            m_onText(m_latestText);
    }
    // A failure settles too, but not as final: "hello" followed by a failure without a result
    // gives "hello" and false.
    if (isFinal || failed)
        finish(isFinal);
}

void MacAppleSpeechPreview::finish(bool isFinal)
{
    // The first settling wins, so the destructor's cancel() neither alters a final text nor
    // signals again.
    if (m_finalText)
        return;
    m_finalText = m_latestText;
    m_reachedFinal = isFinal;
    for (const auto& waiter : std::exchange(m_finalWaiters, {}))
        *waiter = FinalText{m_latestText, isFinal};
    Q_EMIT settled();
}

void MacAppleSpeechPreview::endAudio()
{
    m_request->endAudio();
}

QCoro::Task<MacAppleSpeechPreview::FinalText> MacAppleSpeechPreview::awaitFinal(double timeout)
{
    if (m_finalText)
        co_return FinalText{*m_finalText, m_reachedFinal};
    // The time runs from this call, and each waiting call has its own timer; the first to run out
    // settles for all of them.
    const AsyncTask timer = startTimeout(timeout);
    const auto waiter = std::make_shared<std::optional<FinalText>>();
    m_finalWaiters.push_back(waiter);
    // Settling fills the waiter before it signals, and the preview settles before it goes, so
    // nothing of the preview is needed once the wait ends.
    co_await SignalWait(this, &MacAppleSpeechPreview::settled, CancelToken());
    timer.cancel();
    co_return waiter->value_or(FinalText{});
}

AsyncTask MacAppleSpeechPreview::startTimeout(double timeout)
{
    const QPointer<MacAppleSpeechPreview> self(this);
    const qint64 generation = m_generation;
    return AsyncTask::start("speech preview time-out", [self, generation, timeout](CancelToken token) -> QCoro::Task<> {
        if (token.isCancelled() || !self)
            co_return;
        try {
            co_await self->m_sleeper->sleep(Sleeper::Seconds(timeout), token);
        } catch (const CancellationError&) {
            co_return;
        }
        // The preview may have been destroyed or cancelled during the sleep, so both are checked
        // again.
        if (!self || self->m_generation != generation)
            co_return;
        self->finish(false);
        self->m_request->cancel();
    });
}

void MacAppleSpeechPreview::cancel()
{
    // Settling comes first, so that waiters get the latest text; the new number then shuts out
    // queued results and pending time-outs.
    finish(false);
    ++m_generation;
    m_request->endAudio();
    m_request->cancel();
}
