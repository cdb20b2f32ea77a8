#pragma once

#include <QObject>

class MacHubModel;

// The hub's voice settings while the settings page shows and edits them. It starts with no edits
// and no issues; loading and saving are not built yet. The hub model is observed, never owned.
class MacVoiceSettingsModel final : public QObject {
    Q_OBJECT

public:
    explicit MacVoiceSettingsModel(MacHubModel* hub, QObject* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }

private:
    MacHubModel* const m_hub;
};
