#pragma once

#include "platform/AsyncTask.h"

#include <QString>
#include <QWidget>

class MacAgentVoiceGroup;
class MacDefaultVoiceGroup;
class MacDisclosureFlag;
class MacDisclosureHeader;
class MacHubModel;
class MacProgressGlyph;
class MacSpeechSettingsRows;
class MacTextLabel;
class MacVoiceCard;
class MacVoiceInputSettingsControls;
class MacVoiceSettingsModel;

// The Voices section of the settings page: a disclosure whose header names the hub's default voice
// and whose content shows, for the paired hub, the default voice with its list and previews, the
// agents' voices, the speech language and this computer's Long replies, and this computer's voice
// input controls. Nothing shows while no hub is paired. Each time the content comes on screen the
// model reloads what it could not load; when it leaves the screen a playing preview stops. The
// section keeps no state of its own: it shows the two models and the page's two flags, and owns
// none of them.
class MacVoiceSettingsSection final : public QWidget {
    Q_OBJECT

public:
    MacVoiceSettingsSection(MacVoiceSettingsModel* model, MacHubModel* hub, MacDisclosureFlag* showsVoices,
                            MacDisclosureFlag* showsAgents, QWidget* parent = nullptr);
    ~MacVoiceSettingsSection() override;

    MacDisclosureHeader* header() const { return m_header; }
    QWidget* content() const { return m_content; }
    MacDefaultVoiceGroup* defaultVoices() const { return m_defaultVoices; }
    MacAgentVoiceGroup* agents() const { return m_agents; }
    MacSpeechSettingsRows* speechRows() const { return m_speechRows; }
    MacVoiceInputSettingsControls* voiceInput() const { return m_voiceInput; }
    // The part carrying a scroll anchor ("default-voice", "agent-voices", ...); none when absent.
    QWidget* anchor(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContent();
    void refresh();
    void contentAppeared();
    void contentDisappeared();

    MacVoiceSettingsModel* const m_model;
    MacHubModel* const m_hub;
    MacDisclosureFlag* const m_showsVoices;
    MacDisclosureFlag* const m_showsAgents;
    MacDisclosureHeader* m_header;
    QWidget* m_content = nullptr;
    MacTextLabel* m_readOnly = nullptr;
    MacDefaultVoiceGroup* m_defaultVoices = nullptr;
    QWidget* m_agentGroup = nullptr;
    MacAgentVoiceGroup* m_agents = nullptr;
    MacTextLabel* m_unavailable = nullptr;
    MacProgressGlyph* m_loading = nullptr;
    MacTextLabel* m_speechHeader = nullptr;
    MacVoiceCard* m_speechCard = nullptr;
    MacSpeechSettingsRows* m_speechRows = nullptr;
    MacVoiceInputSettingsControls* m_voiceInput = nullptr;
    AsyncTask m_appear;
};
