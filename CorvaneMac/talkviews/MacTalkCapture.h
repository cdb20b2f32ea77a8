#pragma once

#include "talk/MacTalkPhase.h"

#include <QWidget>

class MacButton;
class MacPushToTalk;
class MacTalkKey;
class MacVoiceLiveCaptureCard;
class MacTextLabel;

// The talk page while the microphone is asked for, opens, records or its clip is transcribed:
// that phase's content over a footer with "Esc cancels" (while Escape is held for talk), "Cancel"
// and, while permission is asked, "Allow microphone". Built for one phase; the page replaces it
// when the phase changes. The opening content starts the recording once it has been shown.
class MacTalkCapture final : public QWidget {
    Q_OBJECT

public:
    MacTalkCapture(MacPushToTalk* talk, MacTalkPhase phase, QWidget* parent = nullptr);

    MacTalkPhase phase() const { return m_phase; }
    MacButton* cancelButton() const { return m_cancel; }
    MacButton* allowButton() const { return m_allow; }
    MacTextLabel* escapeHint() const { return m_escape; }
    MacTalkKey* key() const { return m_key; }
    MacVoiceLiveCaptureCard* liveCard() const { return m_live; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeBody();
    QWidget* makeFooter();
    void addRecipientLine(QLayout* column, bool sayWhoWhenNone);
    void addProgressRow(QLayout* column, const QString& text);
    void addPartialCard(QLayout* column);

    MacPushToTalk* const m_talk;
    const MacTalkPhase m_phase;
    MacButton* m_cancel = nullptr;
    MacButton* m_allow = nullptr;
    MacTextLabel* m_escape = nullptr;
    MacTalkKey* m_key = nullptr;
    MacVoiceLiveCaptureCard* m_live = nullptr;
    bool m_shownOnce = false;
};
