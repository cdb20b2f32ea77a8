// MacVoiceSettingsModel: the save, the voice and language writes, and the busy retry of the
// language.
#include "voices/MacVoiceSettingsModel.h"

#include "hub/HubControlCalls.h"
#include "hub/MacControlRefusal.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "voices/VoiceDisplayNames.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Both texts are looked up when an issue is set, not here: TurnedOff in the "MacPolish" table,
// VoiceUnavailable without naming a table.
const char* const VoiceUnavailable = "This voice is unavailable. Try again once it is installed.";
const char* const TurnedOff = "Voice changes are turned off for this Mac.";

// An exception_ptr can only be inspected by rethrowing it, so the pointer must not be null; the
// caller passes one taken in a catch block. Status and code must both match: a 409 with another
// code is false and goes on to the ordinary failure handling.
bool isSettingsBusy(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MacVoiceRequestError& refusal) {
        return refusal.status == 409 && refusal.code == "settings_busy"_L1;
    } catch (...) {
        return false;
    }
}

// The agent edits in the order a save writes them: by key, in code point order.
QList<std::pair<QString, QString>> inKeyOrder(const QMap<QString, QString>& edits)
{
    // QMap already iterates in key order, but by UTF-16 code unit. The two orders differ beyond
    // the basic plane: U+1F600 starts with the unit D83D and so comes before U+FF01, while by code
    // point it comes after.
    QList<std::pair<QString, QString>> ordered;
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        ordered.append({it.key(), it.value()});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return codePointLess(a.first, b.first); });
    return ordered;
}

}  // namespace

// Runs one save from start to end: voices and language first, then the Long replies draft, one
// request at a time. A failure in one part is left as an issue on its field and does not by itself
// stop the next part.
QCoro::Task<> MacVoiceSettingsModel::saveChanges(std::optional<MacSummaryDraft> approvedSummary, CancelToken token)
{
    const std::optional<HubClient> client = m_hub->client();
    // Nothing is sent, and no issue is set, while another save runs or when the model's pairing is
    // no longer the client's.
    if (m_saving || !hasUnsavedChanges() || !m_hub->reachable() || !client || m_paired != client->pairing())
        co_return;
    stopPreview();
    setSaving(true);
    // The number marks this save as the latest write. Code that resumes after a wait compares it
    // with m_writeID, so a save overtaken by a newer write stops touching the model.
    const qint64 write = ++m_writeID;
    // The edits as they stand now: a discard while the save runs cannot make it drop a field.
    const SaveEdits edits{m_defaultEdit, m_agentEdits, m_languageEdit, canEdit()};
    // The model can be destroyed while a call is awaited. The guard is a local of the coroutine
    // and stays readable then; no member may be used after a co_await before it has been tested.
    const QPointer<MacVoiceSettingsModel> guard(this);
    co_await saveVoices(edits, *client, write, token);
    if (!guard)
        co_return;
    // The Long replies draft is read afresh: a change the user took back, perhaps one meant for the
    // cloud, is never sent.
    if (m_summaryDraft && isCurrentWrite(write, client->pairing(), token))
        co_await saveSummary(*m_summaryDraft, approvedSummary, *client, write, token);
    // Neither the token nor the pairing is asked here, so a cancelled save still clears the flag.
    // Only a newer write keeps it set, since the flag is then that write's to clear.
    if (guard && m_writeID == write)
        setSaving(false);
}

// Sends the edits in a fixed order: default voice, agents by key, language. It works on the copy
// in edits, but asks the model again before each field whether the write is current and the
// selection still pending.
QCoro::Task<> MacVoiceSettingsModel::saveVoices(SaveEdits edits, HubClient client, qint64 write, CancelToken token)
{
    const QPointer<MacVoiceSettingsModel> guard(this);
    co_await refreshCatalogBeforeSave(edits, client, write, token);
    if (!guard || !isCurrentWrite(write, client.pairing(), token))
        co_return;

    if (isPendingSelection(edits.defaultVoice, Field::defaultVoice())) {
        const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
        // Asked of the model now, not taken from edits.editable: the catalog refresh above may
        // have waited long enough for editing to be turned off.
        if (!canEdit())
            noteSkippedField(Field::defaultVoice(), edits, write, client, token);
        else if (catalog && catalog->isInstalled(*edits.defaultVoice))
            co_await writeVoice(*edits.defaultVoice, std::nullopt, client, write, token);
        else if (isCurrentWrite(write, client.pairing(), token))
            setIssue(localized(VoiceUnavailable), Field::defaultVoice(), false);
        if (!guard)
            co_return;
    }

    // The loop runs over a sorted copy because each accepted voice replaces m_agentEdits through
    // dropVoiceEdit while the loop is still going.
    for (const auto& [agent, voice] : inKeyOrder(edits.agents)) {
        const Field field = Field::agentVoice(agent);
        // A stale write is stale for the remaining agents too, so this leaves the loop, while the
        // cases below skip just one agent. The language check after the loop then returns as well.
        if (!isCurrentWrite(write, client.pairing(), token))
            break;
        if (!isPendingSelection(voice, field))
            continue;
        if (!canEdit()) {
            noteSkippedField(field, edits, write, client, token);
            continue;
        }
        const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
        // "default" is a choice to follow the default voice, not a catalog entry, so it is sent
        // without the installed check. The catalog is read in each round because an accepted write
        // hands the hub model a new one.
        if (voice != "default"_L1 && !(catalog && catalog->isInstalled(voice))) {
            setIssue(localized(VoiceUnavailable), field, false);
            continue;
        }
        co_await writeVoice(voice, agent, client, write, token);
        if (!guard)
            co_return;
    }

    // During the cooldown the pending language belongs to the retry task; sending it here too
    // would make two writes of the same edit.
    if (!edits.language || !isCurrentWrite(write, client.pairing(), token) || m_languageCoolingDown ||
        !isPendingSelection(edits.language, Field::language()))
        co_return;
    // The true lets a busy hub start the delayed retry. The retry itself passes false, so one save
    // leads to one further attempt at most.
    if (canEdit())
        co_await writeLanguage(*edits.language, client, write, true, token);
    else
        noteSkippedField(Field::language(), edits, write, client, token);
}

// Only a save that began with editing allowed leaves a note: edits.editable is the value from its
// start, while the callers have just found canEdit() false.
void MacVoiceSettingsModel::noteSkippedField(const Field& field, const SaveEdits& edits, qint64 write,
                                             const HubClient& client, const CancelToken& token)
{
    // Editing stopped while the save ran: the field keeps its edit, and says why it was not sent
    // instead of passing for saved.
    if (!edits.editable || !isCurrentWrite(write, client.pairing(), token))
        return;
    const QString message = m_writeDenied ? localized(TurnedOff, "MacPolish")
                                          : localized("Couldn’t save voice settings. Try again.");
    setIssue(message, field, false);
}

// Reloads the catalog when a chosen voice is not known to be installed, so a voice installed since
// the last load is not turned down. With default voice "a" and agents set to "default" and "b",
// the list becomes a, b; a reload follows if either is not installed, or if there is no catalog.
QCoro::Task<> MacVoiceSettingsModel::refreshCatalogBeforeSave(SaveEdits edits, HubClient client, qint64 write,
                                                              CancelToken token)
{
    QStringList voices = edits.agents.values();
    if (edits.defaultVoice)
        voices.prepend(*edits.defaultVoice);
    // If "default" is the only choice made, the list ends up empty and no load is needed.
    voices.removeAll(u"default"_s);
    const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
    // The empty catalog is tested first, so the lambda is never run without one to look into.
    const bool missing = !catalog || std::any_of(voices.cbegin(), voices.cend(), [&catalog](const QString& voice) {
        return !catalog->isInstalled(voice);
    });
    if (!canEdit() || voices.isEmpty() || !missing || !isCurrentWrite(write, client.pairing(), token))
        co_return;
    try {
        co_await m_hub->loadVoiceCatalog(false);
    } catch (...) {
        // A loaded catalog is in the hub model already; without one the voices count as unavailable.
    }
}

// Sends the draft once, and on a retryable error reads back what the hub holds instead of sending
// again. The draft and its approval are copies, so they are compared with the model's current
// change when the answer arrives.
QCoro::Task<> MacVoiceSettingsModel::saveSummary(MacSummaryDraft draft, std::optional<MacSummaryDraft> approved,
                                                 HubClient client, qint64 write, CancelToken token)
{
    const std::optional<MachineInfo> machine = thisMachine();
    // The approval counts only for exactly the draft it was given for. If the user approved one
    // model and then picked another, the two differ, nothing is sent and the issue is set.
    const bool consented = !needsCloudSummaryConsent() || approved == draft;
    if (!pendingSummaryChange() || !machine || !machine->online || !m_hub->reachable() || !consented) {
        setIssue(localized("Couldn’t change Long replies. Try again."), Field::summary(), false);
        co_return;
    }
    const MacSummaryChange sent = draft.change;
    // Taken before the request goes out, so it stands for the moment of asking rather than the
    // moment the answer arrives.
    const qint64 ticket = m_hub->takeMachineTicket();
    const QPointer<MacVoiceSettingsModel> guard(this);
    // C++ does not allow co_await inside a catch block. The error is kept here and dealt with
    // after the block, where the hub can be asked again; the voice and language writes do the
    // same.
    std::exception_ptr failure;
    try {
        PairedOperation<SummarySetting> call = [draft](HubClient paired, CancelToken cancel) {
            return HubControlCalls::setSummary(paired, draft.origin, draft.change.mode, draft.change.model, cancel);
        };
        const SummarySetting setting = co_await m_hub->withPairedClient<SummarySetting>(client, false, token, call);
        if (!guard)
            co_return;
        // A draft changed or dropped while the call ran is not overruled by its answer.
        if (isCurrentWrite(write, client.pairing(), token) && pendingSummaryChange() == sent) {
            m_hub->acceptMachines(setting, draft.origin, client.pairing(), ticket);
            setSummaryDraft(std::nullopt);
            clearIssues(Field::summary());
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || !isCurrentWrite(write, client.pairing(), token))
        co_return;
    if (!isRetryableHubError(failure)) {
        setIssue(localized("Couldn’t change Long replies."), Field::summary(), false);
        co_return;
    }
    // Stays empty when the read fails or the machine reports no summary; the confirmation issue is
    // then set without a hub value.
    std::optional<QString> hubValue;
    try {
        const std::optional<MachineInfo> read = co_await m_hub->refreshOwnMachine(client, draft.origin);
        if (read && read->summary)
            hubValue = summaryModeLabel(read->summary->mode, read->summary->model);
    } catch (...) {
        // Not reachable: the issue says so.
    }
    if (guard && isCurrentWrite(write, client.pairing(), token) && m_hub->reachable())
        setConfirmationIssue(Field::summary(), hubValue);
}

// Writes one voice, for the default when agent is empty. True means that the hub accepted it while
// this write was still current; a refusal, an unclear outcome or an overtaken write gives false.
QCoro::Task<bool> MacVoiceSettingsModel::writeVoice(QString voice, std::optional<QString> agent, HubClient client,
                                                    qint64 write, CancelToken token)
{
    if (!isCurrentWrite(write, client.pairing(), token) || !canEdit())
        co_return false;
    const Field field = agent ? Field::agentVoice(*agent) : Field::defaultVoice();
    const qint64 ticket = m_hub->takeVoiceTicket();
    const QPointer<MacVoiceSettingsModel> guard(this);
    std::exception_ptr failure;
    try {
        PairedOperation<MacVoiceCatalog> call = [voice, agent](HubClient paired, CancelToken cancel) {
            return HubControlCalls::setVoice(paired, voice, agent, cancel);
        };
        const MacVoiceCatalog catalog = co_await m_hub->withPairedClient<MacVoiceCatalog>(client, false, token, call);
        if (!guard || !isCurrentWrite(write, client.pairing(), token))
            co_return false;
        // The hub model takes the new catalog before the edit is dropped, so there is no moment at
        // which neither of them holds the chosen voice.
        m_hub->acceptVoiceCatalog(catalog, client.pairing(), ticket);
        clearIssues(field);
        dropVoiceEdit(agent, voice);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || !hubHasPairing(client.pairing()) || write != m_writeID || token.isCancelled())
        co_return false;
    if (isRetryableHubError(failure)) {
        co_await confirmVoiceWrite(field, agent, client, write, token);
        co_return false;
    }
    co_await handleWriteFailure(failure, field, voice, client.pairing(), write, token);
    co_return false;
}

// Called when a write failed in a retryable way. It loads the catalog to name the voice the hub
// now holds, and leaves the edit in place so the user can decide.
QCoro::Task<> MacVoiceSettingsModel::confirmVoiceWrite(Field field, std::optional<QString> agent, HubClient client,
                                                       qint64 write, CancelToken token)
{
    const QPointer<MacVoiceSettingsModel> guard(this);
    std::optional<QString> hubValue;
    try {
        const MacVoiceCatalog catalog = co_await m_hub->loadVoiceCatalog(true);
        hubValue = voiceLabel(catalog, agent);
    } catch (...) {
        // Not reachable: the issue says so.
    }
    if (guard && isCurrentWrite(write, client.pairing(), token) && m_hub->reachable())
        setConfirmationIssue(field, hubValue);
}

// Drops the edit only if it is still the voice that was sent. If "a" was sent and the user picked
// "b" meanwhile, "b" stays as an unsaved change.
void MacVoiceSettingsModel::dropVoiceEdit(const std::optional<QString>& agent, const QString& voice)
{
    if (!agent) {
        if (m_defaultEdit == voice)
            setDefaultEdit(std::nullopt);
        return;
    }
    // A missing agent gives an empty string here, which differs from a voice that was sent, so an
    // edit already discarded needs no case of its own.
    if (m_agentEdits.value(*agent) != voice)
        return;
    QMap<QString, QString> edits = m_agentEdits;
    edits.remove(*agent);
    setAgentEdits(std::move(edits));
}

void MacVoiceSettingsModel::dropLanguageEdit(const QString& language)
{
    if (m_languageEdit == language)
        setLanguageEdit(std::nullopt);
}

// Sends the language and sorts a failure into three kinds: a busy hub starts the delayed retry, a
// retryable error reads the hub's state back, and the rest goes to handleWriteFailure.
QCoro::Task<> MacVoiceSettingsModel::writeLanguage(QString language, HubClient client, qint64 write, bool retryBusy,
                                                   CancelToken token)
{
    // The list of editable languages is empty when editing is off, so this one check covers that
    // case as well.
    if (!editAccess().editableLanguages.contains(language)) {
        setIssue(localized("Install or repair this language on the hub."), Field::language(), false);
        co_return;
    }
    const qint64 ticket = m_hub->takeStateTicket();
    const QPointer<MacVoiceSettingsModel> guard(this);
    // The captured references point at the coroutine's own parameters and locals, which outlive
    // each wait. The guard comes first because the other tests read members.
    const auto current = [&] {
        return guard && write == m_writeID && hubHasPairing(client.pairing()) && !token.isCancelled();
    };
    std::exception_ptr failure;
    try {
        PairedOperation<QString> call = [language](HubClient paired, CancelToken cancel) {
            return HubControlCalls::setLanguage(paired, language, cancel);
        };
        const QString replied = co_await m_hub->withPairedClient<QString>(client, false, token, call);
        if (!current())
            co_return;
        // The hub's reply becomes the language in use, but the edit is compared with what was
        // sent, as the reply need not be spelled the same.
        m_hub->acceptLanguage(replied, client.pairing(), ticket);
        dropLanguageEdit(language);
        clearIssues(Field::language());
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current())
        co_return;
    // Must come before the retryable check, so that a busy answer leads to the cooldown whichever
    // way that check would sort it.
    if (retryBusy && isSettingsBusy(failure)) {
        startLanguageRetry(language, client);
        co_return;
    }
    if (isRetryableHubError(failure)) {
        co_await confirmLanguageWrite(client, write, token);
        co_return;
    }
    co_await handleWriteFailure(failure, Field::language(), language, client.pairing(), write, token);
}

QCoro::Task<> MacVoiceSettingsModel::confirmLanguageWrite(HubClient client, qint64 write, CancelToken token)
{
    const QPointer<MacVoiceSettingsModel> guard(this);
    std::optional<QString> hubValue;
    try {
        const HubState state = co_await m_hub->refreshState(client, false, token);
        if (state.language)
            hubValue = languageName(*state.language);
    } catch (...) {
        // Not reachable: the issue says so.
    }
    if (guard && isCurrentWrite(write, client.pairing(), token) && m_hub->reachable())
        setConfirmationIssue(Field::language(), hubValue);
}

// The busy retry of the language.

void MacVoiceSettingsModel::startLanguageRetry(const QString& language, const HubClient& client)
{
    endLanguageCooldown();
    setLanguageCoolingDown(true);
    setIssue(localized("The hub is busy. Retrying in 10 seconds…", "MacPolish"), Field::language(), false);
    // The task may outlive the model, so it holds a QPointer instead of this. retryLanguageOf
    // takes its arguments by value, which keeps them in its own frame across the waits.
    auto body = [model = QPointer<MacVoiceSettingsModel>(this), language, client](CancelToken token) {
        return retryLanguageOf(model, language, client, token);
    };
    m_cooldown = AsyncTask::start("language retry", std::move(body));
}

QCoro::Task<> MacVoiceSettingsModel::retryLanguageOf(QPointer<MacVoiceSettingsModel> model, QString language,
                                                     HubClient client, CancelToken token)
{
    if (model)
        co_await model->retryLanguage(language, client, token);
}

// The retry is worth going on with only while the settings are visible, the pairing is the same,
// and the edit is still the language it started with. Picking another language ends it.
bool MacVoiceSettingsModel::shouldRetryLanguage(const QString& language, const Pairing& pairing,
                                                const CancelToken& token) const
{
    return !token.isCancelled() && m_settingsVisible && hubHasPairing(pairing) &&
           editAccess().editableLanguages.contains(language) && m_languageEdit == language;
}

// Reads the hub's state, waits, reads it again and then writes once. Each wait is followed by
// fresh checks, as the user, the pairing or another save may have changed things.
QCoro::Task<> MacVoiceSettingsModel::retryLanguage(QString language, HubClient client, CancelToken token)
{
    const Pairing pairing = client.pairing();
    const QPointer<MacVoiceSettingsModel> guard(this);
    const auto check = [&] { return guard && shouldRetryLanguage(language, pairing, token); };
    // The hub may have taken the language meanwhile, or stopped allowing changes.
    const auto settled = [&](const HubState& state, bool needsInstalled) {
        if (state.language == language) {
            dropLanguageEdit(language);
            clearIssues(Field::language());
            return true;
        }
        // A state without this setting counts as not allowing changes, since an empty optional
        // never equals true.
        const bool allowed = state.desktop_voice_settings == true;
        if (!allowed && !needsInstalled) {
            setWriteDenied(true);
            setIssue(localized(TurnedOff, "MacPolish"), Field::language(), false);
            return true;
        }
        // Only the second reading insists on the language being installed. With "ja" wanted,
        // changes allowed and only "en" listed, the first reading returns false and the second
        // sets the refusal issue.
        const bool installed = state.installed_languages && state.installed_languages->contains(language);
        if (needsInstalled && (!allowed || !installed)) {
            setWriteDenied(!allowed);
            setIssue(localized("The hub refused this setting. Review your selection and try again."),
                     Field::language(), false);
            return true;
        }
        return false;
    };
    std::exception_ptr failure;
    try {
        if (!check()) {
            endRetry(token);
            co_return;
        }
        const HubState first = co_await m_hub->refreshState(client, false, token);
        // Tested apart from check(), which is also false for a destroyed model: that path calls
        // endRetry, and endRetry touches members.
        if (!guard)
            co_return;
        if (!check() || settled(first, false)) {
            endRetry(token);
            co_return;
        }
        co_await m_services.delayLanguageRetry(token);
        if (!guard)
            co_return;
        if (!check()) {
            endRetry(token);
            co_return;
        }
        // Starting a write now would raise m_writeID and make the running save stale, so the retry
        // gives way to it.
        if (m_saving) {
            setIssue(localized("The hub is still busy. Try again.", "MacPolish"), Field::language(), false);
            endRetry(token);
            co_return;
        }
        const HubState second = co_await m_hub->refreshState(client, false, token);
        if (!guard)
            co_return;
        if (!check() || m_saving || settled(second, true)) {
            endRetry(token);
            co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        // The retry has no write number of its own yet, so the failure is reported under the
        // current one.
        if (check())
            co_await handleWriteFailure(failure, Field::language(), language, pairing, m_writeID, token);
        if (guard)
            endRetry(token);
        co_return;
    }
    clearIssues(Field::language());
    // Nothing is awaited between the last m_saving check and this line, so no other save can have
    // started in between.
    setSaving(true);
    const qint64 write = ++m_writeID;
    co_await writeLanguage(language, client, write, false, token);
    if (!guard)
        co_return;
    finishRetriedWrite(pairing, write);
    // Comes last because it lets go of the task this code is running in.
    endRetry(token);
}

void MacVoiceSettingsModel::endRetry(const CancelToken& token)
{
    // After a cancel, m_cooldown may already hold a newer retry; clearing the flag and the task
    // here would end that one.
    if (token.isCancelled())
        return;  // whoever cancelled it ended the retry already
    setLanguageCoolingDown(false);
    m_cooldown.reset();
}

void MacVoiceSettingsModel::finishRetriedWrite(const Pairing& pairing, qint64 write)
{
    // Only the retry's own write: after a pairing change and back, another write may run.
    if (hubHasPairing(pairing) && m_writeID == write)
        setSaving(false);
}
