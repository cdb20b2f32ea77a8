/*
 * Runs one sound preview from its start to the final notice. startPreview() refuses while the
 * persona speaks, then starts previewRun(), which prepares the two sample files and plays them
 * through the helper when its status is live, through the local player otherwise. The helper is
 * reached by a request with a fresh id, and its heartbeat is polled for an answer to that id.
 * Failures travel as PreviewIssue up to previewRun(), which passes them to stopPreview() to clear
 * the request, the player and the phase. Cancelling clears none of these, so whoever cancels must
 * also call stopPreview().
 */
#include "sound/MacSoundSettingsModel.h"

#include "platform/OffMainThread.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* SoundTable = "MacSound";
constexpr Sleeper::Seconds PreviewPoll{0.2};
// In seconds. Polls 0.2 s apart reach 2.4 s and then 2.6 s, so the limit takes effect at about the
// thirteenth.
constexpr double TapAnswerLimit = 2.5;

QString speakingText()
{
    return localized("Mirel is speaking. Preview when she’s done.", SoundTable);
}

QString elsewhereText()
{
    return localized("Mirel plays on another output (output_device in config.local.json), so Preview can’t play her "
                     "voice where you’d hear it.",
                     SoundTable);
}

QString sampleMissingText()
{
    return localized("The voice sample isn’t available. Connect to your hub and try again.");
}

using PreviewIssue = MacSoundSettingsModel::PreviewIssue;

// The issue a helper's "failed" or "interrupted" answer stands for.
PreviewIssue tapFailure(const QString& state, const QString& detail)
{
    if (state == u"interrupted"_s) {
        return {detail == u"output_changed"_s
                    ? localized("The sound output changed, so the preview stopped. Play it again to hear it on the "
                                "new output.")
                    : localized("The background effect stopped during the preview. Try again."),
                false};
    }
    if (detail == u"sample_unreadable"_s)
        return {localized("The background effect couldn’t read the preview sample."), false};
    if (detail == u"speech"_s)
        return {speakingText(), true};
    if (detail == u"voice_device"_s)
        return {elsewhereText(), false};
    return {localized("The background effect isn’t running, so the preview couldn’t play."), false};
}

float voiceGain(const MacSoundStore& store, int volume)
{
    // Decibels to a linear factor: -20 dB gives 0.1. The local player takes decibels when it is
    // made but a linear gain afterwards.
    return static_cast<float>(std::pow(10.0, store.voiceGainDb(volume) / 20));
}

}  // namespace

void MacSoundSettingsModel::startPreview()
{
    if (!m_store || m_preview.kind != PreviewPhase::Kind::idle)
        return;
    setNotice(std::nullopt);
    if (m_store->isSpeaking()) {
        setNotice(speakingText());
        // Set after setNotice(), which resets it; refreshStatus() then clears the notice once
        // speech is over.
        m_clearsWhenSpeechEnds = true;
        return;
    }
    refreshStatus();
    if (m_status.kind == MacTapStatus::Case::starting || m_status == MacTapStatus::permission(true)) {
        setNotice(localized("The background effect is starting. Try Preview again in a moment.", SoundTable));
        return;
    }
    // The phase changes before the task starts, because previewRun() gives up unless it finds
    // preparing. It also blocks a second start.
    setPreview({PreviewPhase::Kind::preparing});
    m_previewTask = AsyncTask::start("sound preview", [model = Model(this), store = *m_store](CancelToken token) {
        return previewRun(model, store, token);
    });
}

void MacSoundSettingsModel::cancelPreviewTask()
{
    m_previewTask.cancel();
}

void MacSoundSettingsModel::stopPreview(std::optional<QString> message)
{
    m_previewTask = {};
    // An id means the helper was asked; a local preview has no request to remove.
    if (m_previewID && m_store)
        m_store->removePreviewRequest();
    m_previewID.reset();
    if (m_localPreview) {
        m_localPreview->stop();
        m_localPreview.reset();
    }
    setPreview({});
    setNotice(std::move(message));
}

QCoro::Task<> MacSoundSettingsModel::previewRun(Model model, MacSoundStore store, CancelToken token)
{
    if (!model)
        co_return;
    // Qt lists audio devices on the main thread only.
    const bool elsewhere = store.voiceOutputElsewhere();
    if (token.isCancelled() || model->m_preview.kind != PreviewPhase::Kind::preparing)
        co_return;
    if (elsewhere) {
        model->stopPreview(elsewhereText());
        co_return;
    }
    std::optional<PreviewIssue> issue;
    try {
        // The lambda owns a copy of the store, so the work off the main thread does not touch the
        // model.
        auto writeBackground = [store] { return store.writeBackgroundSample(); };
        co_await runOffMainThread(std::move(writeBackground));
        if (!model)
            co_return;
        token.throwIfCancelled();
        co_await ensureVoiceSample(model, store, token);
        // The fetch can take a while, and the preview may have been stopped or the model destroyed
        // meanwhile.
        if (!model || token.isCancelled() || model->m_preview.kind != PreviewPhase::Kind::preparing)
            co_return;
        // The player is chosen on a fresh reading, since the helper may have started or stopped
        // while the samples were prepared.
        model->refreshStatus();
        if (model->m_status.kind == MacTapStatus::Case::live)
            co_await playThroughTap(model, store, token);
        else
            co_await playLocally(model, store, token);
    } catch (const CancellationError&) {
        co_return;  // whoever cancelled has stopped the preview
    } catch (const PreviewIssue& thrown) {
        issue = thrown;
    } catch (...) {
        issue = PreviewIssue(localized("Couldn’t play the preview. Try again."), false);
    }
    if (issue && model) {
        model->stopPreview(issue->message);
        // stopPreview() resets this flag through setNotice(), so it has to be set afterwards.
        model->m_clearsWhenSpeechEnds = issue->clearsWhenSpeechEnds;
    }
}

QCoro::Task<> MacSoundSettingsModel::ensureVoiceSample(Model model, MacSoundStore store, CancelToken token)
{
    const std::optional<QString> cached = store.cachedVoiceName();
    // Copied so that the function object outlives the await, even if the model goes or install()
    // replaces the hook.
    const auto fetchVoice = model->m_hooks.fetchVoice;
    if (!fetchVoice) {
        if (cached)
            co_return;
        throw PreviewIssue(sampleMissingText(), false);
    }
    std::optional<MacFetchedVoice> fetched;
    try {
        fetched = co_await fetchVoice(token);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        fetched.reset();
    }
    token.throwIfCancelled();
    if (!fetched) {
        if (cached)
            co_return;
        throw PreviewIssue(sampleMissingText(), false);
    }
    // The same voice with its file still there needs no write. With no cached name the comparison
    // is false, so a first sample does get written.
    if (fetched->voice == cached && QFileInfo::exists(store.voiceSampleURL()))
        co_return;
    bool written = false;
    try {
        co_await store.writeVoiceSample(fetched->m4a, fetched->voice, token);
        written = true;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The older sample serves when there is one.
    }
    // A failed write is an error just when there is no older sample to fall back on.
    if (!written && !cached)
        throw PreviewIssue(sampleMissingText(), false);
}

QCoro::Task<> MacSoundSettingsModel::playThroughTap(Model model, MacSoundStore store, CancelToken token)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Stored before the request is written, so that stopPreview() also removes the request if a
    // later step throws.
    model->m_previewID = id;
    store.writePreviewRequest(id, model->now());
    const double start = model->now();
    bool seenPlaying = false;
    bool firstRound = true;
    qint32 lastPid = 0;
    for (;;) {
        co_await model->m_sleeper->sleep(PreviewPoll, token);
        // Another id, or none, means stopPreview() ended this run during the sleep.
        if (!model || model->m_previewID != id)
            co_return;
        const double now = model->now();
        const std::optional<MacSoundStore::Heartbeat> reading = store.heartbeat(now);
        if (!reading) {
            throw PreviewIssue(localized("The background effect stopped during the preview. It restarts by itself; "
                                         "try again in a moment."),
                               false);
        }
        // The first round has no earlier pid to compare with. After that, a changed pid means
        // another helper process has taken over.
        if (!firstRound && reading->pid != lastPid)
            throw PreviewIssue(localized("The background effect restarted during the preview. Try again."), false);
        const QJsonValue answered = reading->preview.value(u"id"_s);
        // The heartbeat may still carry the answer to an earlier request, which must not be taken
        // for this one.
        if (answered.isString() && answered.toString() == id) {
            const QJsonValue state = reading->preview.value(u"state"_s);
            const QString detail = reading->preview.value(u"detail"_s).toString();
            if (state == u"playing"_s) {
                model->setPreview(PreviewPhase::playing(false));
                // setPreview() emits a signal, and a listener may have cancelled the run.
                if (token.isCancelled())
                    co_return;
                seenPlaying = true;
            } else if (state == u"done"_s) {
                model->stopPreview(std::nullopt);
                co_return;
            } else if (state == u"stopped"_s) {
                model->stopPreview(detail == u"speech"_s
                                       ? std::optional(localized("Preview stopped: Mirel started speaking.", SoundTable))
                                       : std::nullopt);
                co_return;
            } else if (state == u"interrupted"_s || state == u"failed"_s) {
                throw tapFailure(state.toString(), detail);
            }
        } else if (!seenPlaying && now - start > TapAnswerLimit) {
            // Once playing has been seen this limit no longer applies, so it does not cut a long
            // sample short.
            throw PreviewIssue(localized("The background effect didn’t start the preview. Try again."), false);
        }
        if (token.isCancelled())
            co_return;
        lastPid = reading->pid;
        firstRound = false;
    }
}

QCoro::Task<> MacSoundSettingsModel::playLocally(Model model, MacSoundStore store, CancelToken token)
{
    // The draft comes first, so the preview follows the unsaved slider; the store's values serve
    // when the model holds neither.
    const auto volume = [&model, &store] {
        const std::optional<MacSoundValues> values = model->m_draft ? model->m_draft : model->m_saved;
        return values ? values->voiceVolume : store.values().voiceVolume;
    };
    model->m_localPreview =
        model->m_makeLocalPreview(store.backgroundSampleURL(), store.voiceSampleURL(), store.voiceGainDb(volume()));
    // The phase is set before start(). If that throws, previewRun() ends the preview with a
    // message and the phase returns to idle.
    model->setPreview(PreviewPhase::playing(true));
    model->m_localPreview->start();
    model->setNotice(localized("The background effect isn’t running, so the background plays unchanged. Only the "
                               "voice volume applies."));
    while (!token.isCancelled() && model->m_localPreview && model->m_localPreview->isPlaying()) {
        co_await model->m_sleeper->sleep(PreviewPoll, token);
        if (!model || !model->m_localPreview)
            co_return;
        if (store.isSpeaking()) {
            model->stopPreview(localized("Preview stopped: Mirel started speaking.", SoundTable));
            co_return;
        }
        if (store.tapStatus(model->now()).kind == MacTapStatus::Case::live) {
            model->stopPreview(localized("The background effect started, so the preview stopped. Play it again to "
                                         "hear the effect.",
                                         SoundTable));
            co_return;
        }
        // Lets the volume slider work during the preview: a change is heard after the next poll,
        // about 0.2 s later at most.
        if (model->m_draft || model->m_saved)
            model->m_localPreview->setVoiceGain(voiceGain(store, volume()));
    }
    // At the natural end the current notice is passed back in, since stopPreview() would otherwise
    // clear it. After a cancellation this step is left to whoever cancelled.
    if (model && !token.isCancelled())
        model->stopPreview(model->m_notice);
}
