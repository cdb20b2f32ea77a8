#pragma once

#include "content/MacThreadAttachmentCache.h"
#include "hub/SessionCard.h"
#include "platform/AsyncTask.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class Clock;
class MacAttentionModel;
class MacPanelState;
class MacPageNoticeSlot;
class MacThreadComposer;
class MacThreadHistoryList;
class MacThreadLightboxOverlay;
class MacThreadModel;
class MacThreadProblem;
class MacThreadPromptsView;
class MacThreadRenameBar;
class MacThreadsModel;
class MacThreadVoiceCard;
class MacVoiceLiveCaptureCard;
class Sleeper;
class QMimeData;
class QVBoxLayout;

// The panel page of one open thread: its history, then the banners and cards that have something
// to show (the problem, the action and photo notices with Close, the rename bar, the prompts, the
// live capture, the voice draft, the dictation notice), then the composer at the foot. Over the
// column lie the drop highlight while images are dragged over a thread that takes replies, and the
// lightbox while the model has one.
//
// While the panel is shown, not covered and on the thread page, the view reads the thread at once
// and then again whenever the model's refresh interval (4 s or 15 s, on the monotonic clock) has
// passed since its last read, testing once a second; it never reads a card that is not readable or
// a thread that is gone, and stops when the panel leaves that state or the view goes. When the
// view goes, it stops a dictation that records and pauses a voice draft's countdown.
//
// Dropped local files are read off the main thread by the model (regular files of attachable
// size only); other URLs are never fetched. A bare image is staged as "Dropped image.jpg". The
// models are observed, never owned; threads and attention may be none.
class MacThreadDetailView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int PromptsMaxHeight = 220;

    // `among` are the cards shown together with this thread, to tell look-alike titles apart. The
    // clock and the sleeper (the polling's one-second tick) must outlive the view.
    MacThreadDetailView(MacThreadModel* model, QList<SessionCard> among, MacThreadsModel* threads,
                        MacAttentionModel* attention, const Clock& clock, Sleeper& sleeper,
                        QWidget* parent = nullptr);
    ~MacThreadDetailView() override;

    MacThreadModel* model() const { return m_model; }
    const QList<SessionCard>& among() const { return m_among; }
    MacThreadsModel* threads() const { return m_threads; }
    MacAttentionModel* attention() const { return m_attention; }

    // The voice draft card's destination: the card's display name, with what tells it apart from
    // look-alikes after " · ".
    static QString voiceDestination(const SessionCard& card, const QList<SessionCard>& among);

    // The panel shows this thread: visible, not covered, the thread page on top.
    bool panelActive() const;
    // A poll would read now: the panel is active, the card readable, the thread not gone, no read
    // runs, and the refresh interval has passed since the last read.
    bool readIsDue() const;
    // The polling task runs.
    bool isPolling() const;

    // Takes a drop's images, as a drop on the view does; false when nothing is taken.
    bool takeDrop(const QMimeData* data);
    bool dropTargeted() const { return m_dropTargeted; }

    MacThreadHistoryList* history() const { return m_history; }
    MacThreadProblem* problemBanner() const { return m_problem; }
    MacPageNoticeSlot* actionNotice() const { return m_actionNotice; }
    MacPageNoticeSlot* photoNotice() const { return m_photoNotice; }
    MacPageNoticeSlot* dictationNotice() const { return m_dictationNotice; }
    MacThreadRenameBar* renameBar() const { return m_renameBar; }
    // The approvals and questions waiting above the composer.
    MacThreadPromptsView* prompts() const { return m_prompts; }
    MacVoiceLiveCaptureCard* liveCaptureCard() const { return m_liveCapture; }
    MacThreadVoiceCard* voiceCard() const { return m_voiceCard; }
    MacThreadComposer* composer() const { return m_composer; }
    QWidget* dropHighlight() const { return m_dropHighlight; }
    MacThreadLightboxOverlay* lightbox() const { return m_lightbox; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* padded(QWidget* child, int bottom);
    QWidget* buildFooter();
    void refresh();
    void refreshProblem();
    void refreshVoice();
    void refreshLightbox();
    void followPanel();
    void refreshPolling();
    void setDropTargeted(bool targeted);
    void placeOverlays();
    static QCoro::Task<> poll(QPointer<MacThreadDetailView> view, QPointer<MacThreadModel> model, Sleeper* sleeper,
                              CancelToken token);

    QPointer<MacThreadModel> m_model;
    const QList<SessionCard> m_among;
    MacThreadsModel* const m_threads;
    MacAttentionModel* const m_attention;
    const Clock& m_clock;
    Sleeper& m_sleeper;
    // Image views fetch through the threads model's cache; without one, through the view's own.
    std::optional<MacThreadAttachmentCache> m_ownCache;
    QPointer<MacPanelState> m_panel;
    AsyncTask m_polling;
    // The panel activity the running polling task was started for; none before the first.
    std::optional<bool> m_pollingFor;
    bool m_shown = false;
    bool m_dropTargeted = false;

    QVBoxLayout* m_column;
    MacThreadHistoryList* m_history;
    QWidget* m_problemPlace;
    MacThreadProblem* m_problem = nullptr;
    MacPageNoticeSlot* m_actionNotice;
    MacPageNoticeSlot* m_photoNotice;
    MacThreadRenameBar* m_renameBar;
    QWidget* m_renamePlace;
    MacThreadPromptsView* m_prompts;
    QWidget* m_liveCapturePlace;
    MacVoiceLiveCaptureCard* m_liveCapture;
    QWidget* m_voicePlace;
    MacThreadVoiceCard* m_voiceCard = nullptr;
    MacPageNoticeSlot* m_dictationNotice;
    MacThreadComposer* m_composer;
    QWidget* m_dropHighlight;
    MacThreadLightboxOverlay* m_lightbox = nullptr;
};
