#pragma once

#include "hub/MacVoiceCatalog.h"
#include "voices/MacDefaultVoiceRow.h"

#include <QHash>
#include <QList>
#include <QWidget>

class MacFieldNote;
class MacHubModel;
class MacTextLabel;
class MacVoiceCard;
class MacVoiceSettingsModel;
class QVBoxLayout;

// The default voice of the Voices section: the unsaved choice's line while editing, the card
// listing every voice of the hub's catalog in catalog order (one row per voice, kept by its id
// across refreshes) and the default voice's note line. A click on an installed voice commits it;
// a preview button plays or stops its sample. Observes both models, owns neither.
class MacDefaultVoiceGroup final : public QWidget {
    Q_OBJECT

public:
    MacDefaultVoiceGroup(MacVoiceSettingsModel* model, MacHubModel* hub, QWidget* parent = nullptr);

    // What every row reads of the models, taken once per refresh.
    struct RowContext {
        bool canEdit = false;
        bool saving = false;
        bool savingDefault = false;
        bool reachable = false;
        std::optional<QString> effectiveDefault;
        std::optional<QString> defaultEdit;
        std::optional<QString> previewID;
        std::optional<QString> previewIssueID;
        QString first;  // the catalog's first voice

        static RowContext of(const MacVoiceSettingsModel& model, const MacHubModel& hub);
    };

    // What the row of a catalog voice shows.
    static MacDefaultVoiceRow::Facts rowFacts(const RowContext& context, const MacVoiceCatalog::Voice& voice);
    // The pending line: none unless editing with an unsaved default voice.
    static std::optional<QString> pendingLine(const MacVoiceSettingsModel& model, const MacHubModel& hub);

    MacVoiceCard* card() const { return m_card; }
    const QList<MacDefaultVoiceRow*>& rows() const { return m_rows; }

private:
    void refresh();
    void refreshRows(const MacVoiceCatalog& catalog);
    void choose(const QString& voiceID);
    void togglePreview(const QString& voiceID);

    MacVoiceSettingsModel* const m_model;
    MacHubModel* const m_hub;
    MacTextLabel* m_saving;
    MacTextLabel* m_unsaved;
    MacVoiceCard* m_card;
    MacFieldNote* m_note;
    QList<MacDefaultVoiceRow*> m_rows;  // in catalog order
};
