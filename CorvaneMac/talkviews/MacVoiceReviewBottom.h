#pragma once

#include "hub/HeldCardAnswer.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class MacButton;
class MacCooldownProgressBar;
class MacPanelState;
class MacProgressGlyph;
class MacPushToTalk;
class QShortcut;
class MacTextLabel;

// Below the review's viewport: the countdown bar ("voice-cooldown-bar") or a hint, and the footer
// with Cancel / Discard and the group the review calls for: "Send again…" after a delivery whose
// outcome is unknown, "Add more" and Send for a draft, "Review answer" for a held card answer.
// Sends that must be confirmed, and held answers, go through the panel's confirmation sheet; a
// confirmed voice send is carried out only within 60 s of asking.
class MacVoiceReviewBottom final : public QWidget {
    Q_OBJECT

public:
    // How long a confirmed voice send stays valid after it was asked for, seconds.
    static constexpr int ReviewWindowSeconds = 60;

    // The held answer's expiry, the confirmation's and the countdown go by the talk controller's
    // clock.
    explicit MacVoiceReviewBottom(MacPushToTalk* talk, QWidget* parent = nullptr);

    // The review's own state that the buttons and hints follow.
    void setViewState(bool editing, bool choosingRecipient);

    MacButton* cancelButton() const { return m_cancel; }
    MacButton* sendButton() const { return m_send; }
    MacButton* addMoreButton() const { return m_addMore; }
    MacButton* sendAgainButton() const { return m_sendAgain; }
    MacButton* reviewAnswerButton() const { return m_reviewAnswer; }
    MacCooldownProgressBar* countdownBar() const { return m_bar; }
    MacTextLabel* hint() const { return m_hint; }
    // Whether Return sends now.
    bool returnSends() const;

    // Send, and the second half of "Send again…".
    void sendReview(bool resend);
    void sendAgain();
    void presentHeldAnswerConfirmation(const HeldCardAnswer& answer, bool resend);

private:
    void refresh();
    void refreshCountdown();
    void refreshFooter();
    const HeldCardAnswer* heldAnswer() const;

    MacPushToTalk* const m_talk;
    std::function<QDateTime()> m_now;
    QPointer<MacPanelState> m_panel;
    bool m_editing = false;
    bool m_choosingRecipient = false;
    MacCooldownProgressBar* m_bar;
    MacTextLabel* m_hint;
    MacButton* m_cancel;
    MacButton* m_sendAgain;
    MacButton* m_addMore;
    MacProgressGlyph* m_sendingGlyph;
    MacButton* m_send;
    MacButton* m_reviewAnswer;
    QShortcut* m_returnShortcut;
    // Redraws the held answer's button once a second, so it goes off when the answer expires.
    QTimer m_answerClock;
};
