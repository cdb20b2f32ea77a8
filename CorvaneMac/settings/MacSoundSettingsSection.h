#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class MacButton;
class MacPageNotice;
class MacSoundMixVisualizer;
class MacSoundSettingsModel;
class MacTextLabel;
class QVBoxLayout;
struct MacTapStatus;

namespace SoundSectionParts {
class PreviewProgress;
class SliderRow;
class StatusLine;
}  // namespace SoundSectionParts

// The Sound section of the settings page, a view over the sound settings model: the persona's
// volume, the background level and the muffle as sliders, the mix picture, the tap helper's
// status, the preview button and the unsaved and save-failure notices. Every control shows the
// model's draft, else its saved values, and every change goes to the model's edits; the section
// keeps nothing of its own. Without a speaker agent's folder or values it leaves itself out.
// It starts and stops nothing itself: the page shows and hides the model, says whether the persona
// speaks and whether the page is active, which lets the mix picture move.
class MacSoundSettingsSection final : public QWidget {
    Q_OBJECT

public:
    enum class Adjustment { increment, decrement };
    static constexpr int AdjustmentStep = 5;

    explicit MacSoundSettingsSection(MacSoundSettingsModel* model, QWidget* parent = nullptr);

    // The status line's text for the tap helper's state.
    static QString statusText(const MacTapStatus& status);
    // The muffle amount as a number, or "Off" for 0.
    static QString muffleText(int muffle);
    // A percentage as the rows show it: 80 gives "80 %".
    static QString percentText(int value);
    // A slider's step: set(value ± 5), kept within lower...upper.
    static void adjust(Adjustment direction, const std::function<void(int)>& set, int lower, int upper, int value);
    // The tap helper cannot run here, so only the persona's volume applies.
    static bool isTapUnavailable(const MacTapStatus& status);

    MacSoundSettingsModel* model() const;
    // The local speaker agent plays the persona's voice now.
    bool isSpeaking() const { return m_speaking; }
    void setSpeaking(bool speaking);
    // The page is shown, current and under no sheet.
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The parts, for the page and for tests.
    QWidget* voiceRow() const;
    QWidget* backgroundRow() const;
    QWidget* muffleRow() const;
    MacSoundMixVisualizer* mixPicture() const { return m_mix; }
    QWidget* statusLine() const;
    MacButton* previewButton() const { return m_preview; }
    QWidget* previewProgress() const;
    MacTextLabel* previewNotice() const { return m_notice; }
    MacTextLabel* unsavedNotice() const { return m_unsaved; }
    // None while there is no save issue.
    MacPageNotice* saveIssueNotice() const { return m_saveIssue; }

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildPreviewRow();
    void refresh();
    void refreshLive();
    void refreshPreview();
    void refreshSaveIssue();
    void pressPreview();

    QPointer<MacSoundSettingsModel> m_model;
    bool m_speaking = false;
    bool m_active = false;
    QVBoxLayout* m_column = nullptr;
    SoundSectionParts::SliderRow* m_voice = nullptr;
    SoundSectionParts::SliderRow* m_background = nullptr;
    SoundSectionParts::SliderRow* m_muffle = nullptr;
    MacSoundMixVisualizer* m_mix = nullptr;
    SoundSectionParts::StatusLine* m_status = nullptr;
    MacButton* m_preview = nullptr;
    SoundSectionParts::PreviewProgress* m_progress = nullptr;
    MacTextLabel* m_notice = nullptr;
    MacTextLabel* m_unsaved = nullptr;
    MacPageNotice* m_saveIssue = nullptr;
};
