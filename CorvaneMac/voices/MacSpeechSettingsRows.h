#pragma once

#include "hub/MachineInfo.h"
#include "voices/MacSummaryDraft.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class MacHubModel;
class MacPicker;
class MacTextLabel;
class MacVoiceSettingsModel;
class QMenu;
class QToolButton;

// The content of the Speech card: the speech-language row, then this computer's Long replies
// rows (mode, and the local model while the mode is "local"). A language is committed as soon as
// it is chosen; a Long replies choice stays a draft until the page saves. The parts the page may
// scroll to carry the scroll anchors "speech-language" and "long-replies".
class MacSpeechSettingsRows final : public QWidget {
    Q_OBJECT

public:
    MacSpeechSettingsRows(MacVoiceSettingsModel* model, MacHubModel* hub, QWidget* parent = nullptr);

    // The saved Long replies mode, where "claude" counts as "cloud".
    static QString savedMode(const SummarySetting& summary);
    // The modes offered: "off", "local" (when the machine lists local models or is saved as
    // local) and "cloud".
    static QStringList modeChoices(const SummarySetting& summary);
    // The draft that choosing a mode leaves: none for the saved mode, the first local model with
    // "local".
    static std::optional<MacSummaryChange> modeChange(const SummarySetting& summary, const QString& mode);
    // The draft that choosing a local model leaves: none for the saved local model.
    static std::optional<MacSummaryChange> modelChange(const SummarySetting& summary, const QString& model);

    QWidget* languageRow() const { return m_languageRow; }
    QWidget* modeRow() const { return m_modeRow; }
    QWidget* modelRow() const { return m_modelRow; }
    MacPicker* languagePicker() const { return m_languagePicker; }
    QToolButton* languageMenu() const { return m_languageMenu; }
    MacPicker* modePicker() const { return m_modePicker; }
    MacPicker* modelPicker() const { return m_modelPicker; }

private:
    QWidget* buildLanguageRow();
    QWidget* buildModeRow();
    QWidget* buildModelRow();
    void refresh();
    void refreshLanguage();
    void refreshSummary();
    void commitLanguage(const QString& language);
    void chooseMode(int index);
    void chooseModel(int index);

    MacVoiceSettingsModel* const m_model;
    MacHubModel* const m_hub;

    QWidget* m_languageRow = nullptr;
    MacTextLabel* m_languageStatus = nullptr;
    MacTextLabel* m_transcribes = nullptr;
    MacTextLabel* m_languageText = nullptr;
    MacPicker* m_languagePicker = nullptr;
    QToolButton* m_languageMenu = nullptr;
    QWidget* m_divider = nullptr;

    QWidget* m_longReplies = nullptr;
    QWidget* m_modeRow = nullptr;
    MacTextLabel* m_modeStatus = nullptr;
    MacPicker* m_modePicker = nullptr;
    QWidget* m_modelRow = nullptr;
    MacPicker* m_modelPicker = nullptr;
};
