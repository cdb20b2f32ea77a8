// The settings page's reactions: when it is active, what restarts its voice settings load, and what
// it does when the panel, the hub or the page itself changes.

#include "settings/MacSettingsPage.h"
#include "settings/MacSoundSettingsSection.h"

#include "live/MacHubModel.h"
#include "settings/MacSettingsEdits.h"
#include "shell/MacPanelState.h"

#include <QGuiApplication>

namespace {

bool samePairing(const std::optional<Pairing>& a, const std::optional<Pairing>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->baseURL() == b->baseURL() && a->token() == b->token();
}

std::optional<bool> writeGrantOf(const MacHubModel& hub)
{
    return hub.state() ? hub.state()->desktop_voice_settings : std::nullopt;
}

}  // namespace

bool MacSettingsPage::Load::operator==(const Load& other) const
{
    return samePairing(pairing, other.pairing) && visible == other.visible && reachable == other.reachable
        && origin == other.origin && writeGrant == other.writeGrant;
}

bool MacSettingsPage::isActive() const
{
    return m_panel && m_panel->visible() && m_panel->page() == MacPanelPage::settings && !m_panel->sheet();
}

MacSettingsPage::Load MacSettingsPage::currentLoad() const
{
    if (!m_hub)
        return {std::nullopt, isActive(), false, std::nullopt, std::nullopt};
    const std::optional<HubState>& state = m_hub->state();
    return {m_hub->pairing(), isActive(), m_hub->reachable(), state ? state->you : std::nullopt, writeGrantOf(*m_hub)};
}

bool MacSettingsPage::hasUnsavedEdits() const
{
    return m_edits->hasUnsavedEdits();
}

// The page's reactions, installed once it knows its panel: those that run on the first appearance
// run now, in order.
void MacSettingsPage::attachPanel(MacPanelState* panel)
{
    if (!panel || m_panel == panel)
        return;
    if (m_panel)
        disconnect(m_panel, nullptr, this, nullptr);
    m_panel = panel;
    m_sheetID = panel->sheet() ? std::optional(panel->sheet()->id) : std::nullopt;
    refreshLoginStatus();
    restartVoiceprint();
    m_active = isActive();
    refreshLoad();
    visibilityChanged(m_active);
    connect(panel, &MacPanelState::visibleChanged, this, &MacSettingsPage::refreshActive);
    connect(panel, &MacPanelState::entriesChanged, this, &MacSettingsPage::refreshActive);
    connect(panel, &MacPanelState::sheetChanged, this, &MacSettingsPage::refreshActive);
    connect(panel, &MacPanelState::sheetChanged, this, &MacSettingsPage::sheetChanged);
    if (!m_hub)
        return;
    m_writeGrant = writeGrantOf(*m_hub);
    connect(m_hub, &MacHubModel::reachableChanged, this, &MacSettingsPage::reachabilityChanged, Qt::UniqueConnection);
    connect(m_hub, &MacHubModel::pairingChanged, this, &MacSettingsPage::restartVoiceprint, Qt::UniqueConnection);
    connect(m_hub, &MacHubModel::stateChanged, this, &MacSettingsPage::writeGrantChanged, Qt::UniqueConnection);
    for (auto signal : {&MacHubModel::pairingChanged, &MacHubModel::stateChanged})
        connect(m_hub, signal, this, &MacSettingsPage::refreshLoad, Qt::UniqueConnection);
    connect(m_hub, &MacHubModel::reachableChanged, this, &MacSettingsPage::refreshLoad, Qt::UniqueConnection);
}

void MacSettingsPage::refreshActive()
{
    const bool active = isActive();
    if (active == m_active)
        return;
    m_active = active;
    refreshLoad();
    visibilityChanged(active);
}

// The voice settings load, started again whenever what it depends on changes.
void MacSettingsPage::refreshLoad()
{
    const Load load = currentLoad();
    if (m_loadKey == load)
        return;
    m_loadKey = load;
    m_load.cancel();
    if (!m_hub || !load.visible)
        return;
    m_load = AsyncTask::start("settings voice load", [model = QPointer(voiceSettings())](CancelToken token) -> QCoro::Task<> {
        if (model)
            co_await model->load(true, std::move(token));
    });
}

void MacSettingsPage::restartVoiceprint()
{
    if (!m_hub)
        return;
    if (m_voiceprint.isFinished() || !samePairing(m_voiceprintKey, m_hub->pairing())) {
        m_voiceprint.cancel();
        m_voiceprintKey = m_hub->pairing();
        m_voiceprint = AsyncTask::start("settings voiceprint", [hub = QPointer(m_hub)](CancelToken token) -> QCoro::Task<> {
            if (hub)
                co_await hub->refreshVoiceprint(std::move(token));
        });
    }
}

void MacSettingsPage::visibilityChanged(bool active)
{
    MacVoiceSettingsModel* voice = voiceSettings();
    voice->setSettingsVisible(active);
    if (!active) {
        voice->stopPreview();
        voice->endLanguageCooldown();
    }
    // The sample source holds the hub model only: the sound model may outlive this page.
    sound()->install({[hub = QPointer(m_hub)](CancelToken token) { return fetchVoiceSample(hub, std::move(token)); }});
    sound()->setVisible(active);
    if (m_soundSection)
        m_soundSection->setActive(active);
}

// A sheet shown, or another in its place, stops the previews; a closing one does nothing here.
void MacSettingsPage::sheetChanged()
{
    const std::optional<MacPanelConfirmation>& sheet = m_panel ? m_panel->sheet() : std::nullopt;
    const std::optional<QUuid> id = sheet ? std::optional(sheet->id) : std::nullopt;
    if (id == m_sheetID)
        return;
    m_sheetID = id;
    if (!id)
        return;
    voiceSettings()->stopPreview();
    sound()->cancelPreviewTask();
    sound()->stopPreview(std::nullopt);
}

void MacSettingsPage::reachabilityChanged(bool reachable)
{
    if (reachable)
        return;
    MacVoiceSettingsModel* voice = voiceSettings();
    voice->stopPreview();
    // A refused token makes the hub unreachable too; its issue stays to offer a new pairing.
    if (!voice->latestWriteRefused())
        voice->clearAllIssues();
    if (m_hub->voiceprintNotice())
        m_hub->clearVoiceprintNotice();
}

void MacSettingsPage::writeGrantChanged()
{
    const std::optional<bool> grant = writeGrantOf(*m_hub);
    if (grant == m_writeGrant)
        return;
    m_writeGrant = grant;
    if (grant == true)
        voiceSettings()->clearWriteDenied();
    else
        voiceSettings()->endLanguageCooldown();
}

void MacSettingsPage::refreshLoginStatus()
{
    if (m_login.refreshStatus)
        m_login.refreshStatus();
}

// The page goes: its tasks and previews stop and the draft file goes. The edits stay with their
// holder while settings stays on the panel's stack; edits of the page's own go with it.
void MacSettingsPage::pageDisappeared()
{
    m_savedReset.cancel();
    m_load.cancel();
    m_voiceprint.cancel();
    MacVoiceSettingsModel* voice = voiceSettings();
    voice->setSettingsVisible(false);
    voice->stopPreview();
    voice->endLanguageCooldown();
    sound()->cancelPreviewTask();
    sound()->stopPreview(std::nullopt);
    sound()->setVisible(false);
    if (m_ownsEdits)
        m_edits->discard();
}
