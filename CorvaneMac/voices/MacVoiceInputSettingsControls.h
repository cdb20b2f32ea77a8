#pragma once

#include "speech/MacVoiceInputPrefs.h"
#include "voices/MacVoiceInputServices.h"

#include <QList>
#include <QWidget>

class MacButton;
class MacPicker;
class MacSwitch;
class MacTextLabel;
class QProgressBar;
class QSlider;
class QVBoxLayout;

// The content of the Voice input card: one column of rows for the speech engine, the local
// Whisper model (choice, download with progress, cancel, unload, remove after confirmation), the
// permission for live words, the auto-send cooldown, the hands-free silence stop with its silence
// duration, and the send chime. Every value goes straight to the voice-input objects, which save
// it; the only state of the view's own is what it knows of the speech permission. It takes the
// objects from MacVoiceInputKey and the panel state from MacPanelStateKey, and stays empty until
// the objects are there.
class MacVoiceInputSettingsControls final : public QWidget {
    Q_OBJECT

public:
    using Engine = MacVoiceInputPrefs::STTEngine;
    using Kind = MacVoiceInputPrefs::WhisperModelKind;

    static constexpr std::array CooldownPresets{1.5, 2.0, 2.5, 3.0};

    struct CooldownOption {
        QString label;
        double seconds = 0;

        bool operator==(const CooldownOption&) const = default;
    };

    explicit MacVoiceInputSettingsControls(QWidget* parent = nullptr);

    // The cooldown choices: the current value first, with three significant digits, when it is
    // none of the presets; then the presets with two. Always with a point for decimals.
    static QList<CooldownOption> cooldownOptions(double current);
    // The download's progress as a whole percentage, halves rounded up.
    static int percentage(double progress);

    bool speechAuthorized() const { return m_speechAuthorized; }
    bool speechNotDetermined() const { return m_speechNotDetermined; }

private:
    void build(const MacVoiceInputServices& services);
    QWidget* titledRow(const QString& title, MacTextLabel* caption, QWidget* control);
    QWidget* buildStatusRow();
    QWidget* switchRow(const QString& title, MacTextLabel* caption, MacSwitch* toggle);
    QWidget* divider();
    void refresh();
    void refreshStatus();
    void confirmRemoval(Kind kind);
    void allowSpeech();

    MacVoiceInputServices m_services;
    bool m_built = false;
    bool m_speechAuthorized = false;
    bool m_speechNotDetermined = false;

    QVBoxLayout* m_column;
    MacTextLabel* m_engineCaption = nullptr;
    MacPicker* m_engine = nullptr;
    QList<QWidget*> m_whisperRows;
    MacPicker* m_model = nullptr;
    MacTextLabel* m_statusLine = nullptr;
    QProgressBar* m_progress = nullptr;
    MacTextLabel* m_errorLine = nullptr;
    MacButton* m_cancel = nullptr;
    MacButton* m_unload = nullptr;
    MacButton* m_remove = nullptr;
    MacButton* m_download = nullptr;
    QList<QWidget*> m_liveWordsRows;
    MacPicker* m_cooldown = nullptr;
    MacSwitch* m_handsFree = nullptr;
    MacTextLabel* m_handsFreeCaption = nullptr;
    QWidget* m_silenceRow = nullptr;
    QSlider* m_silence = nullptr;
    MacSwitch* m_chime = nullptr;
};
