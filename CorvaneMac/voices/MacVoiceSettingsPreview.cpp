// MacVoiceSettingsModel: the voice previews, one at a time.
#include "voices/MacVoiceSettingsModel.h"

#include "hub/HubError.h"
#include "hub/HubVoiceReads.h"
#include "hub/MacControlRefusal.h"
#include "live/MacHubModel.h"
#include "platform/SamplePlayer.h"

#include <cmath>

namespace {

// Rethrowing is how the type behind an exception_ptr is found. Only a voice request refused with
// status 503 counts; failPreview then loads the catalog again.
bool isUnavailableVoice(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MacVoiceRequestError& refusal) {
        return refusal.status == 503;
    } catch (...) {
        return false;
    }
}

}  // namespace

void MacVoiceSettingsModel::togglePreview(const MacVoiceCatalog::Voice& voice)
{
    // The ID is set while the sample still loads, so a second press also ends a preview that has
    // not sounded yet.
    if (m_previewID == voice.id) {
        stopPreview();
        return;
    }
    stopPreview();
    const std::optional<HubClient> client = m_hub->client();
    // The voice belongs to the settings loaded for m_paired, so a client with another pairing must
    // not be asked for it.
    if (!m_hub->reachable() || !voice.previewPath() || !client || m_paired != client->pairing())
        return;
    // Set before the task starts, because keepsPreviewOf compares this ID after each wait.
    setPreviewID(voice.id);
    setPreviewIssueID(std::nullopt);
    auto body = [model = QPointer<MacVoiceSettingsModel>(this), voice, client = *client](CancelToken token) {
        return playPreviewOf(model, voice, client, token);
    };
    m_previewTask = AsyncTask::start("voice preview", std::move(body));
}

// Static and taking its arguments by value: the coroutine keeps its own copies and can find the
// model gone before it touches a member.
QCoro::Task<> MacVoiceSettingsModel::playPreviewOf(QPointer<MacVoiceSettingsModel> model,
                                                   MacVoiceCatalog::Voice voice, HubClient client, CancelToken token)
{
    if (model)
        co_await model->playPreview(voice, client, token);
}

bool MacVoiceSettingsModel::keepsPreviewOf(const MacVoiceCatalog::Voice& voice, const HubClient& client,
                                           const CancelToken& token) const
{
    return !token.isCancelled() && hubHasPairing(client.pairing()) && m_hub->reachable() && m_previewID == voice.id;
}

QCoro::Task<> MacVoiceSettingsModel::playPreview(MacVoiceCatalog::Voice voice, HubClient client, CancelToken token)
{
    const QPointer<MacVoiceSettingsModel> guard(this);
    // This copy keeps the player alive across the waits, even if the model is destroyed meanwhile.
    const std::shared_ptr<SamplePlayer> player = m_services.samplePlayer;
    // A catch block cannot co_await, so the error is carried out of it and handled below.
    std::exception_ptr failure;
    try {
        PairedOperation<QByteArray> fetch = [voice](HubClient paired, CancelToken cancel) {
            return HubVoiceReads::voicePreview(paired, voice, cancel);
        };
        const QByteArray sample = co_await m_hub->withPairedClient<QByteArray>(client, false, token, fetch);
        if (!guard || !keepsPreviewOf(voice, client, token))
            co_return;  // a late sample of a stopped or replaced preview
        std::unique_ptr<PlayableSample> decoded = co_await player->load(sample, LongestPreviewSeconds, token);
        if (!guard || !keepsPreviewOf(voice, client, token))
            co_return;
        const double duration = decoded->duration();
        // NaN, infinity, 0 and 60.5 seconds all end as a bad response; exactly 60 passes.
        if (!std::isfinite(duration) || duration <= 0 || duration > LongestPreviewSeconds)
            throw HubError::badResponse();
        // Each player's end carries its own number. If player 4's queued end arrives once player 5
        // has been counted, previewEnded ignores it.
        const quint64 number = ++m_previewPlayer;
        // Queued: the end is handled on a later turn, never inside the player's own signal.
        connect(decoded.get(), &PlayableSample::finished, this,
                [this, number](bool successfully) { previewEnded(number, successfully); }, Qt::QueuedConnection);
        if (!decoded->play())
            throw HubError::badResponse();
        // There is no wait between play() and this line, so the queued end finds m_preview set.
        // When play() fails, the decoded sample is destroyed without being published.
        m_preview = std::move(decoded);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard)
        co_await failPreview(failure, voice, client, token);
}

QCoro::Task<> MacVoiceSettingsModel::failPreview(std::exception_ptr error, MacVoiceCatalog::Voice voice,
                                                 HubClient client, CancelToken token)
{
    if (token.isCancelled() || m_previewID != voice.id)
        co_return;  // a stop or another preview came meanwhile
    // The load below runs under this same token, so the task must not be cancelled by the stop
    // that follows.
    m_previewTask.reset();  // the running task: forgotten, not cancelled
    stopPreview();
    setPreviewIssueID(voice.id);
    // Other failures only mark the voice. The reload leaves out this machine's record, and a
    // changed pairing skips it.
    if (isUnavailableVoice(error) && hubHasPairing(client.pairing()))
        co_await load(false, token);  // reads the catalog's voices again
}

void MacVoiceSettingsModel::previewEnded(quint64 player, bool successfully)
{
    if (!m_preview || player != m_previewPlayer)
        return;  // an older player's end
    // Copied before stopping, so that a failed end can still name its voice.
    const std::optional<QString> ended = m_previewID;
    stopPreview();
    if (!successfully)
        setPreviewIssueID(ended);
}
