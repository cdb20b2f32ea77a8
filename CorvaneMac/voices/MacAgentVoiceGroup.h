#pragma once

#include "hub/MacVoiceCatalog.h"
#include "voices/MacVoiceAgentRows.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AgentVoiceRow;
class MacDisclosureFlag;
class MacDisclosureHeader;
class MacHubModel;
class MacVoiceCard;
class MacVoiceSettingsModel;

// The Agents group of the Voices section: its disclosure and, while open, a card with one row per
// agent of the model's agent rows: the agent's name, "Saving…" or "Unsaved" while its voice is
// edited, its note line, a line when its voice is unavailable, and its voice picker (or the voice
// as text without edit access). A choice commits at once. Rows are kept by agent key.
class MacAgentVoiceGroup final : public QWidget {
    Q_OBJECT

public:
    // An agent row's voice: the edit while editing, else the catalog's voice for exactly this key,
    // else "default".
    struct Selection {
        QString voice;
        bool edited = false;
        // Neither "default" nor an installed voice of the catalog.
        bool unavailable = false;
    };

    MacAgentVoiceGroup(MacVoiceSettingsModel* model, MacHubModel* hub, MacDisclosureFlag* shows,
                       QWidget* parent = nullptr);

    static Selection selection(const MacVoiceSettingsModel& model, const MacVoiceCatalog& catalog, const QString& key);
    // "Default (" + the label of the effective default voice + ")".
    static QString defaultChoice(const MacVoiceSettingsModel& model, const MacVoiceCatalog& catalog);

    MacDisclosureHeader* header() const { return m_header; }
    MacVoiceCard* card() const { return m_card; }

private:
    void refresh();
    void refreshRows(const MacVoiceCatalog& catalog, const QList<MacVoiceAgentRow>& agents);

    MacVoiceSettingsModel* const m_model;
    MacHubModel* const m_hub;
    MacDisclosureFlag* const m_shows;
    MacDisclosureHeader* m_header;
    MacVoiceCard* m_card;
    QList<AgentVoiceRow*> m_rows;  // in the model's order
};
