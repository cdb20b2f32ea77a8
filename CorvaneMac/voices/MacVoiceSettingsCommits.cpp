// MacVoiceSettingsModel: the single-field commits, which write one field as soon as it is chosen.
#include "voices/MacVoiceSettingsModel.h"

#include "live/MacHubModel.h"

using namespace Qt::StringLiterals;

namespace {

// Puts the one-field commits through a shared path. The public commits check the chosen value,
// then hand commitSelection two callbacks: prepare stages the edit through the matching select
// method, and write sends it to the hub. commitSelection holds the saving flags and the write
// number for as long as the write runs, so a second commit finds m_saving set and returns.
QCoro::Task<> withoutResult(QCoro::Task<bool> write)
{
    co_await std::move(write);
}

}  // namespace

// Single-field commits.

QCoro::Task<> MacVoiceSettingsModel::commitSelection(QString selection, Field field, std::function<bool()> prepare,
                                                     Write write, CancelToken token)
{
    if (m_saving)
        co_return;
    const std::optional<HubClient> client = m_hub->client();
    if (!client)
        co_return;
    // The reset comes before prepare because it discards edits; run later, it would drop the
    // choice just staged.
    if (m_paired != client->pairing())
        resetForPairing();
    // The select methods give no result, so prepare looks at the edit afterwards. It is false as
    // well when the hub already has the value, since no edit is then kept and nothing needs
    // sending.
    if (!canEdit() || !prepare())
        co_return;
    if (const auto rejected = m_rejectedSelections.constFind(field);
        rejected != m_rejectedSelections.cend() && *rejected == selection)
        co_return;  // the edit stays, but the hub refused this very value
    stopPreview();
    setSaving(true);
    setSavingField(field);
    const qint64 id = ++m_writeID;
    const QPointer<MacVoiceSettingsModel> guard(this);
    co_await write(*client, id, token);
    // The model may be gone by now, or resetForPairing may have raised m_writeID and cleared the
    // flags itself.
    if (!guard || m_writeID != id)
        co_return;  // a newer writer owns the flags
    setSavingField(std::nullopt);
    setSaving(false);
}

QCoro::Task<> MacVoiceSettingsModel::commitDefaultVoice(QString voiceID, CancelToken token)
{
    const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
    if (!catalog || !catalog->isInstalled(voiceID))
        co_return;
    auto prepare = [this, voiceID] {
        selectDefaultVoice(voiceID);
        return m_defaultEdit == voiceID;
    };
    Write write = [this, voiceID](HubClient client, qint64 id, CancelToken cancel) {
        return withoutResult(writeVoice(voiceID, std::nullopt, client, id, cancel));
    };
    co_await commitSelection(voiceID, Field::defaultVoice(), prepare, write, token);
}

QCoro::Task<> MacVoiceSettingsModel::commitAgentVoice(QString agent, QString voiceID, CancelToken token)
{
    const QList<MacVoiceAgentRow> rows = agentRows();
    const std::optional<MacVoiceCatalog>& catalog = m_hub->voiceCatalog();
    const bool listed =
        std::any_of(rows.cbegin(), rows.cend(), [&agent](const MacVoiceAgentRow& row) { return row.key == agent; });
    // "default" stands for having no voice of its own, so it needs no installed voice.
    if (!listed || (voiceID != "default"_L1 && !(catalog && catalog->isInstalled(voiceID))))
        co_return;
    auto prepare = [this, agent, voiceID] {
        selectAgentVoice(agent, voiceID);
        return m_agentEdits.contains(agent) && m_agentEdits.value(agent) == voiceID;
    };
    Write write = [this, agent, voiceID](HubClient client, qint64 id, CancelToken cancel) {
        return withoutResult(writeVoice(voiceID, agent, client, id, cancel));
    };
    co_await commitSelection(voiceID, Field::agentVoice(agent), prepare, write, token);
}

QCoro::Task<> MacVoiceSettingsModel::commitLanguage(QString language, CancelToken token)
{
    if (m_languageCoolingDown || !editAccess().editableLanguages.contains(language))
        co_return;
    auto prepare = [this, language] {
        selectLanguage(language);
        return m_languageEdit == language;
    };
    Write write = [this, language](HubClient client, qint64 id, CancelToken cancel) {
        return writeLanguage(language, client, id, true, cancel);
    };
    co_await commitSelection(language, Field::language(), prepare, write, token);
}
