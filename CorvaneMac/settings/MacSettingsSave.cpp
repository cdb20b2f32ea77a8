// The settings page's Save: the consent before Long replies go to the cloud, the staged edits in
// their order, the "Saved" badge, Cancel, and the voice sample the sound preview asks for.

#include "settings/MacSettingsPage.h"

#include "hub/DisplayText.h"
#include "hub/HubVoiceReads.h"
#include "live/MacHubModel.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "settings/MacSettingsEdits.h"
#include "shell/MacPanelState.h"

#include <algorithm>

namespace {

// The limit graphemePrefix() gets for the text naming where replies would go, so that a long
// origin can't fill the consent sheet.
constexpr qsizetype ConsentTargetLength = 256;

}  // namespace

// Entry point of Save. It asks first only when the model wants consent, a draft is staged and
// there is a panel to show the sheet. In the other cases it saves at once with std::nullopt, so
// saveChanges() is told of no consent.
void MacSettingsPage::requestSave()
{
    MacVoiceSettingsModel* voice = voiceSettings();
    const std::optional<MacSummaryDraft>& draft = voice->summaryDraft();
    if (!voice->needsCloudSummaryConsent() || !draft || !m_panel) {
        save(std::nullopt);
        return;
    }
    MacPanelConfirmation confirmation;
    confirmation.title = localized("Cloud summary consent");
    confirmation.message =
        localized("Cloud summaries send eligible Claude reply excerpts to Anthropic through your Claude account.");
    confirmation.target = consentTarget(draft->origin);
    confirmation.payload = localized("A long reply can send the first 600 characters and up to 20,000 more. A digest "
                                     "can send thread names and up to 500 characters each from 12 updates.");
    confirmation.confirm = localized("Enable cloud summaries");
    confirmation.cancel = localized("Cancel");
    // The draft is copied, because `draft` refers into the model and may change while the sheet is
    // up; commitSummaryConsent() needs the version that was shown. The QPointer turns the commit
    // into nothing once the page is gone.
    confirmation.commit = [page = QPointer(this), consented = *draft] {
        if (page)
            page->commitSummaryConsent(consented);
    };
    // Nothing has been saved at this point. The login, update and sound edits wait for the commit
    // as well, so declining leaves them all as they were.
    m_panel->present(std::move(confirmation));
}

QString MacSettingsPage::consentTarget(const QString& origin)
{
    return graphemePrefix(sanitizedDisplayText(origin), ConsentTargetLength);
}

// The draft may have changed while the sheet was up: then nothing is saved.
void MacSettingsPage::commitSummaryConsent(const MacSummaryDraft& consented)
{
    MacVoiceSettingsModel* voice = voiceSettings();
    // Both conditions are tested anew. A draft that was dropped meanwhile is an empty optional,
    // which equals no draft, so it saves nothing either.
    if (voice->needsCloudSummaryConsent() && voice->summaryDraft() == consented)
        save(consented);
}

// Applies login, updates and sound in turn, then hands the voice edits to a task. With voice edits
// the badge is decided at the end of saveVoices(), otherwise at the end of this method.
void MacSettingsPage::save(const std::optional<MacSummaryDraft>& consented)
{
    // Clears what the last Save left: an old issue would hold back the badge, and an old countdown
    // could hide a new badge too early.
    setIssue(std::nullopt);
    setSavedConfirmation(false);
    m_savedReset.cancel();
    // A failed login change stays staged, so the next Save tries again.
    if (const std::optional<bool> login = m_edits->loginEdit(); login && m_login.apply) {
        // apply() returns a message on failure and std::nullopt on success. A failure doesn't end
        // the Save: the steps below still run, and only the badge is withheld.
        if (const std::optional<QString> failure = m_login.apply(*login))
            setIssue(failure);
        else
            m_edits->setLoginEdit(std::nullopt);
    }
    applyAutomaticUpdatesEdit();
    if (sound()->isDirty())
        sound()->save();
    if (m_edits->hasVoiceChanges()) {
        // Runs to its end even when the page goes; only the badge needs the page.
        AsyncTask::start("settings voice save", [page = QPointer(this), settings = QPointer(voiceSettings()),
                                                 consented](CancelToken token) {
            return saveVoices(page, settings, consented, std::move(token));
        });
        return;
    }
    if (!m_issue && !sound()->saveIssue())
        confirmSaved();
}

// Works on guarded pointers instead of `this`, since the page and the model can each be destroyed
// during the wait. That is why both are tested again after it.
QCoro::Task<> MacSettingsPage::saveVoices(QPointer<MacSettingsPage> page, QPointer<MacVoiceSettingsModel> settings,
                                          std::optional<MacSummaryDraft> consented, CancelToken token)
{
    if (!settings)
        co_return;
    co_await settings->saveChanges(std::move(consented), token);
    if (!page || !settings)
        co_return;
    // The last test catches edits still staged after the wait, so the badge doesn't claim more
    // than was saved.
    if (!page->m_issue && !page->sound()->saveIssue() && !settings->currentIssueMessage() && !page->hasUnsavedEdits())
        page->confirmSaved();
}

void MacSettingsPage::confirmSaved()
{
    setSavedConfirmation(true);
    m_savedReset.cancel();
    // Each confirmation starts a fresh countdown, so a second Save soon after the first keeps the
    // badge up for its full time.
    m_savedReset = AsyncTask::start("settings saved badge", [page = QPointer(this), sleeper = m_sleeper](CancelToken token) {
        return clearSavedBadge(page, sleeper, std::move(token));
    });
}

QCoro::Task<> MacSettingsPage::clearSavedBadge(QPointer<MacSettingsPage> page, Sleeper* sleeper, CancelToken token)
{
    // Cancelled before its first turn, the page and its sleeper may be gone.
    if (!page || token.isCancelled())
        co_return;
    try {
        co_await sleeper->sleep(Sleeper::Seconds(SavedBadgeSeconds), token);
    } catch (const CancellationError&) {
        // Leaves the badge alone: save() and confirmSaved(), which cancel this countdown, set the
        // badge themselves.
        co_return;
    }
    // A sleep that ends early counts the same, unless the badge's task was cancelled.
    if (page && !token.isCancelled())
        page->setSavedConfirmation(false);
}

void MacSettingsPage::setSavedConfirmation(bool shown)
{
    if (m_savedConfirmation == shown)
        return;
    m_savedConfirmation = shown;
    Q_EMIT savedConfirmationChanged(shown);
}

void MacSettingsPage::cancel()
{
    // The staged edits are dropped even without a panel to go back in.
    m_edits->discard();
    if (m_panel)
        m_panel->goBack();
}

// Yields no sample when the hub is gone or unreachable, has no client or catalog, or when its
// default voice is unlisted or has no preview. A failed read isn't caught here and reaches the
// awaiting caller.
QCoro::Task<std::optional<MacFetchedVoice>> MacSettingsPage::fetchVoiceSample(QPointer<MacHubModel> hub, CancelToken token)
{
    if (!hub || !hub->reachable())
        co_return std::nullopt;
    const std::optional<HubClient> client = hub->client();
    const std::optional<MacVoiceCatalog> catalog = hub->voiceCatalog();
    if (!client || !catalog)
        co_return std::nullopt;
    const auto voice = std::ranges::find_if(catalog->voices, [&catalog](const MacVoiceCatalog::Voice& candidate) {
        return candidate.id == catalog->defaultVoice;
    });
    if (voice == catalog->voices.end() || !voice->previewPath())
        co_return std::nullopt;
    // The read holds its own copy of the voice, so it doesn't depend on an iterator into this
    // coroutine's catalog.
    const MacVoiceCatalog::Voice chosen = *voice;
    PairedOperation<QByteArray> read = [chosen](HubClient paired, CancelToken cancel) {
        return HubVoiceReads::voicePreview(std::move(paired), chosen, std::move(cancel));
    };
    QByteArray sample = co_await hub->withPairedClient<QByteArray>(*client, false, std::move(token), std::move(read));
    co_return MacFetchedVoice{chosen.id, std::move(sample)};
}
