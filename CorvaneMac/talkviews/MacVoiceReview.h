#pragma once

#include "design/MacControlState.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class MacPanelState;
class MacPushToTalk;
class MacRecipientCard;
class MacRecipientChooser;
class MacVoiceReviewBottom;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class MacTextLabel;

// The talk page while a routed voice draft (or a held card answer) waits for review and while it
// is sent: a scrolling viewport with the recipient or the recipient chooser, the draft with its
// editor and risk notice, or the held answer, and the review error; below it the countdown, hints
// and buttons. It keeps only view state (chooser open, editor open, the edited text, the draft's
// last frame) and acts through the talk controller. Whether the draft is on screen is worked out
// again on every scroll, resize and change of the draft's geometry, and decides whether the
// automatic send may count down.
class MacVoiceReview final : public QWidget {
    Q_OBJECT

public:
    MacVoiceReview(MacPushToTalk* talk, QWidget* parent = nullptr);

    bool choosingRecipient() const { return m_choosingRecipient; }
    bool editing() const { return m_editing; }
    const std::optional<QRectF>& draftBounds() const { return m_draftBounds; }

    QScrollArea* viewport() const { return m_viewport; }
    MacVoiceReviewBottom* bottom() const { return m_bottom; }
    // The draft's text (none while editing or for a held answer) and its editor (none unless editing).
    MacTextLabel* draftText() const { return m_draft; }
    QPlainTextEdit* editor() const { return m_editor; }
    MacRecipientCard* recipientCard() const { return m_recipientCard; }
    MacRecipientChooser* chooser() const { return m_chooser; }

    // "Edit" and "Done editing".
    void toggleDraftEditing();
    // Moves keyboard focus as the review asks when it is shown or the panel becomes key.
    void focusReview();
    // The viewport is going away: the draft is no longer shown and a countdown stops.
    void viewportGone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildColumn();
    void addDraftReview(QVBoxLayout* column);
    void addHeldAnswer(QVBoxLayout* column);
    void addRecipientSection(QVBoxLayout* column);
    void openChooser();
    void choose(const class SessionCard& card);
    void closeChooser();
    void refreshBottom();
    // The draft exposure rule: runs with the draft's frame in the viewport, or none.
    void draftFrameChanged(const std::optional<QRectF>& frame);
    void scheduleDraftFrame();
    void reportDraftFrame();
    void followPanel(MacPanelState* panel);

    MacPushToTalk* const m_talk;
    QPointer<MacPanelState> m_panel;
    QScrollArea* m_viewport;
    QWidget* m_column = nullptr;
    MacVoiceReviewBottom* m_bottom;
    MacTextLabel* m_draft = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    MacRecipientCard* m_recipientCard = nullptr;
    MacRecipientChooser* m_chooser = nullptr;
    bool m_choosingRecipient = false;
    bool m_editing = false;
    QString m_editBuffer;
    std::optional<QRectF> m_draftBounds;
    bool m_shownOnce = false;
    bool m_framePending = false;
};
