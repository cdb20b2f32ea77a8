#pragma once

#include "hub/ThreadMessage.h"

#include <QWidget>

class MacButton;
class MacProgressGlyph;
class QVBoxLayout;
class SurfaceBox;
class SymbolView;
class TextView;

// A message sent from this Mac that the thread's history does not show yet: its text in a bubble
// on the user's side, ending in the delivery state (a check mark once sent, a spinner while
// sending, "Send" when the hub asks for a confirmation, an offline mark while queued) and, for a
// failed send, the failure under it with "Try again" when the failure allows it. The holder gives
// it each new state of the same pending message and binds the two requests to the thread model.
class MacPendingBubble final : public QWidget {
    Q_OBJECT

public:
    explicit MacPendingBubble(PendingMessage pending, QWidget* parent = nullptr);

    void setPending(const PendingMessage& pending);
    const PendingMessage& pending() const { return m_pending; }

    TextView* messageText() const { return m_text; }
    SymbolView* stateSymbol() const { return m_symbol; }
    MacProgressGlyph* sendingGlyph() const { return m_sending; }
    MacButton* sendButton() const { return m_send; }
    MacButton* retryButton() const { return m_retry; }
    QWidget* failureBlock() const { return m_failure; }
    TextView* failureTitle() const { return m_failureTitle; }
    TextView* failureDetail() const { return m_failureDetail; }

Q_SIGNALS:
    // "Send": the hub asked to confirm this message.
    void confirmRequested();
    // "Try again" after a failure that allows it.
    void retryRequested();

private:
    void refreshEnvironment();
    void showPending();

    PendingMessage m_pending;
    QVBoxLayout* m_column;
    SurfaceBox* m_bubble;
    TextView* m_text;
    SymbolView* m_symbol;
    MacProgressGlyph* m_sending;
    MacButton* m_send;
    MacButton* m_retry;
    QWidget* m_failure;
    TextView* m_failureTitle;
    TextView* m_failureDetail;
};
