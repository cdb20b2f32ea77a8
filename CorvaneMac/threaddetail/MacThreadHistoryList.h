#pragma once

#include "design/KeyedRows.h"
#include "hub/ThreadDelegate.h"
#include "hub/ThreadMessage.h"
#include "threaddetail/HistoryRules.h"
#include "threaddetail/detail/RowLeaves.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

class MacPendingBubble;
class MacProgressGlyph;
class MacThreadAttachmentCache;
class MacThreadAttachmentImageView;
class MacThreadBubble;
class MacThreadContextStrip;
class MacThreadDelegatedSummary;
class MacThreadModel;
class MacThreadScrollWatcher;
class MacThreadsModel;
class QScrollArea;
class QVBoxLayout;

// The scrolling history of an open thread, top to bottom: the workspace's context strip, the
// loading line or the empty state, a bubble per message, the images of the thread's cards, a
// bubble per message still on its way, the running turn with its Stop button, and the delegated
// tasks. Rows are kept by identity (message id, the pending entry's id, image block id; a repeated
// identity keeps its own row, by position) and given each new state, so a read that returns the
// same ids builds nothing; from 61 messages on,
// message rows are built only as they come near the visible part.
//
// It keeps the open thread's history state for the life of the view: whether the user is at the
// bottom (within 24 points), whether the history has been shown, the messages that arrived while
// the user read further up (a pill jumps back down), the user's expanded and folded messages and
// the delegated summary's open sections. While at the bottom, new rows keep the newest in view.
// Stop asks in the panel's confirmation sheet before it interrupts the turn. The models are
// observed, never owned; the threads model may be none (delegates then cannot be opened).
class MacThreadHistoryList final : public QWidget {
    Q_OBJECT

public:
    // From this many messages on, message rows are built lazily.
    static constexpr qsizetype LazyFrom = 61;
    // Opening the delegates scrolls to the end in this time.
    static constexpr int ScrollMilliseconds = 180;

    // The cache must outlive the list.
    MacThreadHistoryList(MacThreadModel* model, MacThreadsModel* threads, MacThreadAttachmentCache& cache,
                         QWidget* parent = nullptr);

    // The view state.
    bool atBottom() const { return m_atBottom; }
    bool hasShownInitialHistory() const { return m_hasShownInitialHistory; }
    int unread() const { return m_unread; }
    bool delegatesExpanded() const { return m_delegatesExpanded; }
    bool activityExpanded() const { return m_activityExpanded; }
    const HistoryRules::Expansion& expansion() const { return m_expansion; }

    // What the rows ask for.
    void toggleExpand(const QString& messageId);
    void openDelegate(const ThreadDelegate& delegate);
    void inspectImage(const QImage& image, const QString& title);
    // Asks in the panel's sheet before the running turn is interrupted.
    void requestStop();
    // The pill: to the newest row, and nothing unread.
    void jumpToBottom();

    // How many row widgets the list has made so far (placeholders of lazy rows not counted).
    int rowsBuilt() const { return m_rowsBuilt; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The bubble of the message; none when it has none (yet).
    MacThreadBubble* bubble(const QString& messageId) const;
    MacPendingBubble* pendingBubble(qint64 id) const;
    QList<MacThreadAttachmentImageView*> cardImages() const;
    MacThreadContextStrip* contextStrip() const { return m_contextStrip; }
    MacThreadDelegatedSummary* summary() const { return m_summary; }
    QWidget* loadingRow() const { return m_loading; }
    QWidget* emptyState() const { return m_empty; }
    TextView* emptyText() const { return m_emptyText; }
    SymbolView* emptySymbol() const { return m_emptySymbol; }
    QWidget* runningRow() const { return m_running; }
    RowButton* stopButton() const { return m_stop; }
    RowButton* unreadPill() const { return m_pill; }
    TextView* unreadText() const { return m_pillText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct MessageRow {
        QWidget* placeholder = nullptr;
        MacThreadBubble* bubble = nullptr;
        QWidget* widget() const;
    };

    QWidget* buildLoading();
    QWidget* buildEmpty();
    QWidget* buildRunning();
    void buildPill();
    void refreshEnvironment();
    void refresh();
    void refreshContext();
    void refreshState();
    void refreshMessages();
    void refreshBubble(MacThreadBubble& bubble, const ThreadMessage& message, qsizetype index);
    MacThreadBubble* makeBubble();
    void materialize(MessageRow& row, const ThreadMessage& message, qsizetype index);
    void materializeNearView();
    void refreshCardImages();
    void refreshPending();
    void refreshRunning();
    void refreshSummary();
    void messagesChanged(const QList<ThreadMessage>& before, const QList<ThreadMessage>& now);
    void setAtBottom(bool atBottom);
    void setUnread(int unread);
    void setDelegatesExpanded(bool expanded);
    // Lays out what waits to be laid out, so that row frames and the scroll range are current.
    static void flushLayouts();
    void scrollToBottom();
    void scrollToBottomAnimated();
    void placePill();

    QPointer<MacThreadModel> m_model;
    QPointer<MacThreadsModel> m_threads;
    MacThreadAttachmentCache& m_cache;

    bool m_atBottom = true;
    bool m_hasShownInitialHistory = false;
    int m_unread = 0;
    bool m_delegatesExpanded = false;
    bool m_activityExpanded = false;
    HistoryRules::Expansion m_expansion;
    bool m_messagesSeen = false;
    QList<ThreadMessage> m_shownMessages;
    QList<qint64> m_shownPendingIds;
    int m_rowsBuilt = 0;
    bool m_materializing = false;
    bool m_scrollPending = false;
    MacControlEnvironment m_environment;

    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_rows;
    MacThreadScrollWatcher* m_watcher;  // after the list's own follower, which must hear first
    MacThreadContextStrip* m_contextStrip;
    QWidget* m_loading;
    QWidget* m_empty;
    SymbolView* m_emptySymbol;  // made while the row is built
    TextView* m_emptyText;  // made while the row is built
    QWidget* m_messageBox;
    QVBoxLayout* m_messageRows;
    KeyedRows<QString, MessageRow> m_bubbles;
    QWidget* m_cardImageBox;
    QVBoxLayout* m_cardImageRows;
    KeyedRows<QString, MacThreadAttachmentImageView*> m_cardImages;
    QWidget* m_pendingBox;
    QVBoxLayout* m_pendingRows;
    KeyedRows<qint64, MacPendingBubble*> m_pendingBubbles;
    QWidget* m_running;
    SurfaceBox* m_working;  // made while the row is built
    RowButton* m_stop;  // made while the row is built
    MacThreadDelegatedSummary* m_summary;
    RowButton* m_pill = nullptr;
    TextView* m_pillText = nullptr;
    QPropertyAnimation m_scrollMotion;
};
