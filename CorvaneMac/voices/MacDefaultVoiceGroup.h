#pragma once

#include "hub/MacVoiceCatalog.h"
#include "voices/MacDefaultVoiceRow.h"

#include <QList>
#include <QWidget>

class MacDefaultVoiceList;
class MacFieldNote;
class MacHubModel;
class MacTextLabel;
class MacVoiceCard;
class MacVoiceSettingsModel;

// The default voice of the Voices section: the unsaved choice's line while editing, the card
// listing every voice of the hub's catalog in catalog order (one row per voice, made as it comes
// near the view and kept by its id across refreshes) and the default voice's note line. A click on an installed voice commits it;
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
    MacDefaultVoiceList* list() const { return m_list; }
    // The rows made so far, in catalog order.
    QList<MacDefaultVoiceRow*> rows() const;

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
    MacDefaultVoiceList* m_list;
    MacFieldNote* m_note;
};
