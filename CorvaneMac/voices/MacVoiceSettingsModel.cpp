// MacVoiceSettingsModel: its fields, the values derived from them and the hub model, loading,
// resetting and the edits.
#include "voices/MacVoiceSettingsModel.h"

#include "hub/HubVoiceReads.h"
#include "live/MacHubModel.h"
#include "platform/QtSamplePlayer.h"
#include "platform/SamplePlayer.h"
#include "platform/Sleeper.h"
#include "platform/TimerSleeper.h"

using namespace Qt::StringLiterals;

// Lays the user's voice choices as edits over what the hub reports and derives the shown values
// from both. The select methods stage an edit, or drop it when it equals the hub's value, while
// load brings in the catalog, this machine's record and the agent names. m_loadID and m_writeID
// number the loads and writes; load compares both after its awaits, so that a late answer is
// dropped. A change of pairing runs resetForPairing, which raises both numbers and clears what
// belonged to the former pairing. State is published through the setters at the end.
size_t qHash(const MacVoiceSettingsModel::Field& field, size_t seed) noexcept
{
    // Agents share one kind, so the agent name has to enter the hash to spread their entries
    // apart.
    return qHashMulti(seed, static_cast<int>(field.kind), field.agent);
}

// The returned function keeps a reference to the sleeper, which must therefore outlive it.
// standardServices meets this with a static timer.
std::function<QCoro::Task<>(CancelToken)> MacVoiceSettingsModel::defaultLanguageRetryDelay(Sleeper& sleeper)
{
    return [&sleeper](CancelToken token) { return sleeper.sleep(Sleeper::Seconds(LanguageRetrySeconds), token); };
}

MacVoiceSettingsModel::Services MacVoiceSettingsModel::standardServices()
{
    static TimerSleeper timer;  // keeps nothing of its own, so one serves every model
    return {defaultLanguageRetryDelay(timer), std::make_shared<QtSamplePlayer>()};
}

MacVoiceSettingsModel::MacVoiceSettingsModel(MacHubModel* hub, Services services, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_services(std::move(services))
    , m_rowSorter(std::make_unique<MacVoiceAgentRows>())
{
}

// Cancels the tasks without going through the setters, so no change signal leaves a model that is
// being destroyed.
MacVoiceSettingsModel::~MacVoiceSettingsModel()
{
    if (m_previewTask)
        m_previewTask->cancel();
    if (m_cooldown)
        m_cooldown->cancel();
}

// Derived values.

VoiceEditAccess MacVoiceSettingsModel::editAccess() const
{
    // The hub state may still allow changes after a write was refused with 403, so the denial goes
    // in separately.
    return voiceEditAccess(m_hub->state(), m_hub->reachable(), m_writeDenied);
}

std::optional<QString> MacVoiceSettingsModel::effectiveDefaultVoice() const
{
    // The edit counts only while editing is possible. Otherwise the hub's value shows, and the
    // edit stays stored and reappears once editing is possible again.
    if (m_defaultEdit && canEdit())
        return m_defaultEdit;
    const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
    return catalog ? std::optional(catalog->defaultVoice) : std::nullopt;
}

std::optional<QString> MacVoiceSettingsModel::effectiveLanguage() const
{
    if (m_languageEdit && canEdit())
        return m_languageEdit;
    const std::optional<HubState>& state = m_hub->state();
    return state ? state->language : std::nullopt;
}

// A value the hub refused for this field no longer counts as pending, though the edit stays. With
// "a" refused, an edit of "a" gives false and an edit of "b" gives true.
bool MacVoiceSettingsModel::isPendingSelection(const std::optional<QString>& value, const Field& field) const
{
    if (!value)
        return false;
    const auto rejected = m_rejectedSelections.constFind(field);
    return rejected == m_rejectedSelections.cend() || *rejected != *value;
}

bool MacVoiceSettingsModel::hasPendingFieldEdits() const
{
    if (!canEdit())
        return false;
    if (isPendingSelection(m_defaultEdit, Field::defaultVoice()))
        return true;
    for (auto it = m_agentEdits.cbegin(); it != m_agentEdits.cend(); ++it) {
        if (isPendingSelection(it.value(), Field::agentVoice(it.key())))
            return true;
    }
    // A language edit doesn't count during the cool-down, when commitLanguage would turn it away
    // too.
    return !m_languageCoolingDown && isPendingSelection(m_languageEdit, Field::language());
}

bool MacVoiceSettingsModel::hasUnsavedChanges() const
{
    // The summary draft counts even when editing is not possible, a case in which
    // hasPendingFieldEdits is false.
    return hasPendingFieldEdits() || m_summaryDraft.has_value();
}

std::optional<QString> MacVoiceSettingsModel::currentIssueMessage() const
{
    // Runs from the end because setIssue appends the newest. Unconfirmed issues are passed over:
    // with a failed language write followed by an unconfirmed default voice, this gives the
    // language message, while newestIssueField names the default voice.
    for (auto it = m_issues.crbegin(); it != m_issues.crend(); ++it) {
        if (!it->unconfirmed)
            return it->message;
    }
    return std::nullopt;
}

std::optional<MacVoiceSettingsModel::Field> MacVoiceSettingsModel::currentIssueField() const
{
    for (auto it = m_issues.crbegin(); it != m_issues.crend(); ++it) {
        if (!it->unconfirmed)
            return it->field;
    }
    return std::nullopt;
}

std::optional<MacVoiceSettingsModel::Field> MacVoiceSettingsModel::newestIssueField() const
{
    return m_issues.isEmpty() ? std::nullopt : std::optional(m_issues.constLast().field);
}

std::optional<QString> MacVoiceSettingsModel::unconfirmedMessage(const Field& field) const
{
    for (auto it = m_issues.crbegin(); it != m_issues.crend(); ++it) {
        if (it->unconfirmed && it->field == field)
            return it->message;
    }
    return std::nullopt;
}

bool MacVoiceSettingsModel::pairingRejected() const
{
    // A model that has not taken on a pairing gives false, whatever the hub model holds as
    // rejected.
    return m_paired && m_hub->rejectedPairing() == m_paired;
}

std::optional<MachineInfo> MacVoiceSettingsModel::thisMachine() const
{
    const std::optional<MachineInfo>& own = m_hub->ownMachine();
    const std::optional<HubState>& state = m_hub->state();
    // The record counts only if the hub state names the same origin as this Mac; a record left
    // from another origin is ignored.
    if (!own || !state || state->you != own->origin)
        return std::nullopt;
    return own;
}

std::optional<MacSummaryChange> MacVoiceSettingsModel::pendingSummaryChange() const
{
    // A draft is bound to the pairing and origin it was made for. If either differs now, it stays
    // stored but is not offered for writing.
    if (!m_summaryDraft || m_hub->pairing() != m_summaryDraft->pairing)
        return std::nullopt;
    const std::optional<MachineInfo> machine = thisMachine();
    if (!machine || machine->origin != m_summaryDraft->origin)
        return std::nullopt;
    return m_summaryDraft->change;
}

bool MacVoiceSettingsModel::needsCloudSummaryConsent() const
{
    const std::optional<MacSummaryChange> change = pendingSummaryChange();
    if (!change || change->mode != "cloud"_L1)
        return false;
    // The dereference relies on pendingSummaryChange, which gives a value only if thisMachine
    // does.
    const std::optional<SummarySetting> summary = thisMachine()->summary;
    const QString mode = summary ? summary->mode : QString();
    // Consent is needed for a step into "cloud" from another mode, or when no summary setting is
    // known. Going from "claude" to "cloud" asks for none.
    return mode != "cloud"_L1 && mode != "claude"_L1;
}

QList<MacVoiceAgentRow> MacVoiceSettingsModel::agentRows() const
{
    MacVoiceAgentRows::Input input;
    input.canEdit = canEdit();
    input.agents = m_agents;
    // Candidates come from the sessions and the recent lines. An agent found in several of them is
    // appended several times, as nothing here filters duplicates.
    if (input.canEdit) {
        for (const SessionCard& session : m_hub->sessions()) {
            if (session.agent)
                input.candidates.append(*session.agent);
        }
        for (const Line& line : m_hub->recent()) {
            if (line.agent)
                input.candidates.append(*line.agent);
        }
    }
    if (const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog())
        input.byAgent = catalog->byAgent;
    input.agentEdits = m_agentEdits;
    return m_rowSorter->rows(input);
}

bool MacVoiceSettingsModel::isCurrentLoad(qint64 load, qint64 write, const HubClient& client,
                                          const CancelToken& token) const
{
    // A newer load, a write begun meanwhile, another pairing or a cancelled token makes the load
    // stale.
    return load == m_loadID && write == m_writeID && hubHasPairing(client.pairing()) && !token.isCancelled();
}

bool MacVoiceSettingsModel::hubHasPairing(const Pairing& pairing) const
{
    return m_hub->pairing() == pairing;
}

// Loading and resetting.

QCoro::Task<> MacVoiceSettingsModel::load(bool includeMachine, CancelToken token)
{
    if (m_paired != m_hub->pairing())
        resetForPairing();
    const std::optional<HubClient> client = m_hub->client();
    if (!client || !m_hub->reachable() || m_saving)
        co_return;
    // Both numbers are taken after the reset above, which raises them; taken earlier, they would
    // mark this load as stale from the start.
    const qint64 load = ++m_loadID;
    const qint64 write = m_writeID;
    const QPointer<MacVoiceSettingsModel> guard(this);
    bool loaded = false;
    try {
        co_await m_hub->loadVoiceCatalog(false);
        loaded = true;
    } catch (...) {
        // Only whether a catalog is at hand matters here.
    }
    if (!guard || !isCurrentLoad(load, write, *client, token))
        co_return;
    // A failed read doesn't count as unavailable while the hub model still holds an earlier
    // catalog.
    setUnavailable(!loaded && !m_hub->voiceCatalog());
    if (!includeMachine)
        co_return;

    const std::optional<QString> you = m_hub->state() ? m_hub->state()->you : std::nullopt;
    if (!you || you->isEmpty())
        co_return;
    // An own copy, since the hub state can be replaced during the awaits and the names must be
    // matched to the origin they were read for.
    const QString origin = *you;
    // Names and draft of another origin go before the new read. The origin is noted at once, so if
    // that read fails, the next load for it keeps the agents as they are.
    if (m_originsLoaded != origin) {
        setAgents({});
        m_originsLoaded = origin;
        if (m_summaryDraft && m_summaryDraft->origin != origin)
            setSummaryDraft(std::nullopt);
    }
    try {
        co_await m_hub->refreshOwnMachine(*client, origin);
    } catch (...) {
        // The hub model publishes what it got; a failure leaves its record as it was.
    }
    // The refresh can change what may be edited, so this is asked again before the names are read.
    if (!guard || !canEdit() || !isCurrentLoad(load, write, *client, token))
        co_return;
    QMap<QString, QString> names;
    try {
        PairedOperation<QMap<QString, QString>> read = [origin](HubClient paired, CancelToken cancel) {
            return HubVoiceReads::agentNames(paired, origin, cancel);
        };
        names = co_await m_hub->withPairedClient<QMap<QString, QString>>(*client, false, token, read);
    } catch (...) {
        co_return;  // the agents stay as they were
    }
    // The names are dropped if the hub meanwhile reports another origin for this Mac.
    if (!guard || !isCurrentLoad(load, write, *client, token) || !m_hub->state() || m_hub->state()->you != origin)
        co_return;
    setAgents(std::move(names));
}

void MacVoiceSettingsModel::resetForPairing()
{
    stopPreview();
    setPreviewIssueID(std::nullopt);
    endLanguageCooldown();
    // Raising the numbers cuts off whatever is still running. With write 4 waiting, m_writeID
    // becomes 5; write 4 then returns without touching the saving flags, which is why they are
    // cleared here.
    ++m_loadID;
    ++m_writeID;
    m_paired = m_hub->pairing();
    m_originsLoaded.reset();
    setAgents({});
    setUnavailable(false);
    setWriteDenied(false);
    setSaving(false);
    setSavingField(std::nullopt);
    discardEdits();
}

void MacVoiceSettingsModel::discardEdits()
{
    // Comes before the issues are emptied, because clearIssues must still find the language issue
    // to raise the version when it is the newest. Emptying the list does not raise it.
    endLanguageCooldown();
    setRejectedSelections({});
    setIssues({});
    setDefaultEdit(std::nullopt);
    setAgentEdits({});
    setLanguageEdit(std::nullopt);
    setSummaryDraft(std::nullopt);
}

void MacVoiceSettingsModel::endLanguageCooldown()
{
    if (m_cooldown) {
        m_cooldown->cancel();
        m_cooldown.reset();
    }
    // Outside a cool-down the language issue comes from something else and stays.
    if (m_languageCoolingDown)
        clearIssues(Field::language());
    setLanguageCoolingDown(false);
}

void MacVoiceSettingsModel::stopPreview()
{
    if (m_previewTask) {
        m_previewTask->cancel();
        m_previewTask.reset();
    }
    if (m_preview) {
        m_preview->stop();
        m_preview.reset();
    }
    // Cleared last, so that a slot on previewIDChanged finds the task and the player already gone.
    setPreviewID(std::nullopt);
}

void MacVoiceSettingsModel::clearAllIssues()
{
    setIssues({});
}

void MacVoiceSettingsModel::clearWriteDenied()
{
    setWriteDenied(false);
}

void MacVoiceSettingsModel::clearIssues(const Field& field)
{
    const auto ofField = [&field](const FieldIssue& issue) { return issue.field == field; };
    if (std::none_of(m_issues.cbegin(), m_issues.cend(), ofField))
        return;
    // Must be read before the removal. With issues for language and then default voice, clearing
    // language leaves the version alone, while clearing default voice raises it.
    const bool newest = newestIssueField() == field;
    QList<FieldIssue> kept = m_issues;
    kept.removeIf(ofField);
    setIssues(std::move(kept));
    if (newest)
        raiseIssueVersion();
}

QCoro::Task<> MacVoiceSettingsModel::reloadIfUnavailable(CancelToken token)
{
    // Does nothing if editing already works, a write is running or there is no pairing to read
    // with.
    if (canEdit() || m_saving || !m_hub->pairing())
        co_return;
    // Copied, because the hub model's pairing can change during the refresh and is compared with
    // this one afterwards.
    const Pairing kept = *m_hub->pairing();
    const qint64 write = m_writeID;
    const QPointer<MacVoiceSettingsModel> guard(this);
    try {
        co_await m_hub->refresh(true, token);
    } catch (...) {
        // A failed read shows in the hub model's reachability.
    }
    if (!guard || token.isCancelled() || !hubHasPairing(kept))
        co_return;
    const std::optional<HubState>& state = m_hub->state();
    // The denial is lifted only if no write began during the refresh, since such a write may have
    // been refused later than the state was read.
    if (write == m_writeID && m_hub->reachable() && state && state->desktop_voice_settings == true)
        setWriteDenied(false);
    co_await load(true, token);
}

// Edits.

void MacVoiceSettingsModel::selectDefaultVoice(const QString& voiceID)
{
    const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
    if (!canEdit() || !catalog || !catalog->isInstalled(voiceID) || m_saving)
        return;
    // Must run before the edit is stored, as noteEdit compares the new value with the edit still
    // pending.
    noteEdit(voiceID, Field::defaultVoice());
    setDefaultEdit(voiceID == catalog->defaultVoice ? std::nullopt : std::optional(voiceID));
}

void MacVoiceSettingsModel::selectAgentVoice(const QString& agent, const QString& voiceID)
{
    if (!canEdit() || m_saving)
        return;
    const QList<MacVoiceAgentRow> rows = agentRows();
    if (std::none_of(rows.cbegin(), rows.cend(), [&agent](const MacVoiceAgentRow& row) { return row.key == agent; }))
        return;
    const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
    if (voiceID != "default"_L1 && !(catalog && catalog->isInstalled(voiceID)))
        return;
    noteEdit(voiceID, Field::agentVoice(agent));
    // An agent the catalog has no entry for counts as "default", so choosing "default" for it
    // removes the edit. If its entry is another voice, "default" is kept as an edit to be written.
    const QString hubValue = catalog ? catalog->byAgent.value(agent, u"default"_s) : u"default"_s;
    QMap<QString, QString> edits = m_agentEdits;
    if (voiceID == hubValue)
        edits.remove(agent);
    else
        edits.insert(agent, voiceID);
    setAgentEdits(std::move(edits));
}

void MacVoiceSettingsModel::selectLanguage(const QString& language)
{
    if (!editAccess().editableLanguages.contains(language) || m_saving)
        return;
    noteEdit(language, Field::language());
    const std::optional<HubState>& state = m_hub->state();
    const bool hubValue = state && state->language == language;
    setLanguageEdit(hubValue ? std::nullopt : std::optional(language));
}

void MacVoiceSettingsModel::selectSummary(const std::optional<MacSummaryChange>& change, const QString& origin)
{
    const std::optional<MachineInfo> machine = thisMachine();
    const std::optional<Pairing>& pairing = m_hub->pairing();
    if (m_saving || !pairing || !machine || !machine->online || !m_hub->reachable() || origin != machine->origin)
        return;
    // No change means the draft is dropped. Otherwise it carries the pairing and origin that
    // pendingSummaryChange checks later.
    setSummaryDraft(change ? std::optional(MacSummaryDraft{*pairing, origin, *change}) : std::nullopt);
}

void MacVoiceSettingsModel::noteEdit(const QString& value, const Field& field)
{
    // Choosing the pending value again keeps its issue on show; another value makes the issue
    // outdated.
    const std::optional<QString> pending = pendingEdit(field);
    if (!pending || *pending != value)
        clearIssues(field);
    const auto rejected = m_rejectedSelections.constFind(field);
    // The refusal holds for just the refused value. With "a" refused, choosing "a" keeps the
    // entry, while choosing "b" removes it, after which "a" may be sent again too.
    if (rejected == m_rejectedSelections.cend() || *rejected == value)
        return;
    QHash<Field, QString> kept = m_rejectedSelections;
    kept.remove(field);
    setRejectedSelections(std::move(kept));
}

std::optional<QString> MacVoiceSettingsModel::pendingEdit(const Field& field) const
{
    switch (field.kind) {
    case Field::Kind::defaultVoice:
        return m_defaultEdit;
    case Field::Kind::agent: {
        const auto edit = m_agentEdits.constFind(field.agent);
        return edit == m_agentEdits.cend() ? std::nullopt : std::optional(*edit);
    }
    case Field::Kind::language:
        return m_languageEdit;
    // Summary changes live in m_summaryDraft and have no edit of this kind.
    case Field::Kind::summary:
        break;
    }
    return std::nullopt;
}

// Published fields: each emits only when its value changes.

void MacVoiceSettingsModel::setIssues(QList<FieldIssue> issues)
{
    if (m_issues == issues)
        return;
    // Stored before the signal, so a slot that asks the model already gets the new list.
    m_issues = std::move(issues);
    Q_EMIT issuesChanged();
}

void MacVoiceSettingsModel::setRejectedSelections(QHash<Field, QString> rejected)
{
    if (m_rejectedSelections == rejected)
        return;
    m_rejectedSelections = std::move(rejected);
    Q_EMIT rejectedSelectionsChanged();
}

void MacVoiceSettingsModel::raiseIssueVersion()
{
    // Has no comparison, unlike the setters around it: a repeat of the same issue must still be
    // noticed.
    Q_EMIT issueVersionChanged(++m_issueVersion);
}

void MacVoiceSettingsModel::setAgents(QMap<QString, QString> agents)
{
    if (m_agents == agents)
        return;
    m_agents = std::move(agents);
    Q_EMIT agentsChanged();
}

void MacVoiceSettingsModel::setDefaultEdit(std::optional<QString> edit)
{
    if (m_defaultEdit == edit)
        return;
    m_defaultEdit = std::move(edit);
    Q_EMIT defaultEditChanged();
}

void MacVoiceSettingsModel::setAgentEdits(QMap<QString, QString> edits)
{
    if (m_agentEdits == edits)
        return;
    m_agentEdits = std::move(edits);
    Q_EMIT agentEditsChanged();
}

void MacVoiceSettingsModel::setLanguageEdit(std::optional<QString> edit)
{
    if (m_languageEdit == edit)
        return;
    m_languageEdit = std::move(edit);
    Q_EMIT languageEditChanged();
}

void MacVoiceSettingsModel::setSummaryDraft(std::optional<MacSummaryDraft> draft)
{
    if (m_summaryDraft == draft)
        return;
    m_summaryDraft = std::move(draft);
    Q_EMIT summaryDraftChanged();
}

void MacVoiceSettingsModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged(saving);
}

void MacVoiceSettingsModel::setSavingField(std::optional<Field> field)
{
    // Two empty values are equal, so a reset with no field being saved emits nothing.
    if (m_savingField == field)
        return;
    m_savingField = std::move(field);
    Q_EMIT savingFieldChanged();
}

void MacVoiceSettingsModel::setUnavailable(bool unavailable)
{
    if (m_unavailable == unavailable)
        return;
    m_unavailable = unavailable;
    Q_EMIT unavailableChanged(unavailable);
}

void MacVoiceSettingsModel::setWriteDenied(bool denied)
{
    if (m_writeDenied == denied)
        return;
    // editAccess takes this flag in, so a change here can also change what may be edited.
    m_writeDenied = denied;
    Q_EMIT writeDeniedChanged(denied);
}

void MacVoiceSettingsModel::setPreviewID(std::optional<QString> id)
{
    if (m_previewID == id)
        return;
    m_previewID = std::move(id);
    Q_EMIT previewIDChanged();
}

void MacVoiceSettingsModel::setPreviewIssueID(std::optional<QString> id)
{
    if (m_previewIssueID == id)
        return;
    m_previewIssueID = std::move(id);
    Q_EMIT previewIssueIDChanged();
}

void MacVoiceSettingsModel::setLanguageCoolingDown(bool coolingDown)
{
    if (m_languageCoolingDown == coolingDown)
        return;
    // hasPendingFieldEdits reads this flag, so clearing it can make a waiting language edit count
    // as pending again.
    m_languageCoolingDown = coolingDown;
    Q_EMIT languageCoolingDownChanged(coolingDown);
}
