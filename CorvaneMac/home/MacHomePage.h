#pragma once

#include "design/MacPanelLayout.h"
#include "home/MacInboxPreview.h"
#include "home/detail/NoticeSlot.h"
#include "shell/MacPageNotice.h"
#include "platform/AsyncTask.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class HomeTabs;
class MacTransition;
class MacAppearancePreferences;
class MacAttentionModel;
class MacCaptionArea;
class MacCaptionModel;
class MacHubModel;
class MacInboxPreviewSection;
class MacPanelState;
class MacPendingNotice;
class MacPinnedControlsRow;
class MacPlaybackHeading;
class MacPushToTalk;
class MacSpeakerPickerPopup;
class MacSpeakerSection;
class MacThreadsModel;
class QVBoxLayout;

// The panel's first page: the persona's heading with the talk face, up to four notices (the
// capture's unconfirmed end, pending requests, the needs-you entry, the hub's error), the live
// captions, the pinned controls, a short preview of the threads that matter now, the speaker
// notice, and a footer with the speaker output and the Threads, Needs attention, Health and
// Settings tabs; over it, the speaker picker. The many signals that feed it set one flag and a
// zero-time timer redraws once per event-loop turn, updating the widgets in place.
//
// It runs the caption source while captions are active (the speaker agent's root looked up off
// the main thread, the reader ended when they stop or the page hides), hands the captions the
// playback's opening flag when it changes and when the page comes on screen, refreshes the
// attention model once per pairing, moves focus to the tab the panel asks for, and marks the face
// hint once a capture reaches the recipient choice or sending. The models handed in are observed,
// never owned; the page owns its caption model. Panel state, appearance, update checker, glow
// and caption source come from the environment.
class MacHomePage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int PreviewPerKind = 2;
    static constexpr int PreviewTotal = 4;

    MacHomePage(MacHubModel* hub, MacPushToTalk* talk, MacAttentionModel* attention, MacThreadsModel* threads,
                QWidget* parent = nullptr);
    ~MacHomePage() override;

    MacHubModel* hub() const { return m_hub; }
    MacPushToTalk* talk() const { return m_talk; }
    MacAttentionModel* attention() const { return m_attention; }
    MacThreadsModel* threads() const { return m_threads; }
    MacCaptionModel* captions() const { return m_captions; }

    // "Hub unavailable" while the hub cannot be reached, "No available recipient" while no
    // recipient can take a capture, else none.
    static std::optional<QString> talkUnavailableText(const MacHubModel& hub, const MacPushToTalk& talk);
    // Where a focus request goes: a tab identifier, a redirect to "home-health" (written back to
    // the panel), or nothing.
    struct FocusAnswer {
        std::optional<QString> redirect;
        std::optional<QString> focus;
        friend bool operator==(const FocusAnswer&, const FocusAnswer&) = default;
    };
    static FocusAnswer answerFocus(const std::optional<QString>& request, bool reachable,
                                   const std::optional<QString>& talkUnavailable);
    // The hub's error is shown while reachable, or when it is the rejected-token text.
    static bool showsHubError(const std::optional<QString>& error, bool reachable);

    // What the page derived at its last redraw.
    bool pageInFront() const;
    bool captionsActive() const { return m_captionsActive; }
    const std::optional<QString>& talkUnavailable() const { return m_talkUnavailable; }
    const MacInboxPreview& inboxPreview() const { return m_preview; }
    // Redraws now what the next event-loop turn would.
    void sync();
    bool syncPending() const { return m_sync.isActive(); }

    MacPlaybackHeading* heading() const { return m_heading; }
    MacPinnedControlsRow* pinnedRow() const { return m_pinned; }
    MacPendingNotice* pendingNotice() const { return m_pending; }
    MacPageNotice* releaseNotice() const { return m_release->notice(); }
    MacPageNotice* errorNotice() const { return m_error->notice(); }
    MacPageNotice* speakerNotice() const { return m_speaker->notice(); }
    // Where the needs-you entry goes while pending approvals exist.
    QWidget* needsYouSlot() const { return m_needsYouSlot; }
    MacCaptionArea* captionArea() const { return m_captionArea; }
    QWidget* previewBlock() const { return m_previewBlock; }
    MacInboxPreviewSection* previewSection() const { return m_previewSection; }
    QWidget* footer() const { return m_footer; }
    HomeTabs* tabs() const { return m_tabs; }
    MacSpeakerSection* speakerSection() const { return m_speakerSection; }
    // The picker layer's backdrop and popup while they show.
    QWidget* pickerBackdrop() const { return m_backdrop; }
    MacSpeakerPickerPopup* picker() const;
    const AsyncTask& captionTask() const { return m_captionTask; }
    const AsyncTask& attentionTask() const { return m_attentionTask; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildColumn();
    QWidget* buildFooter();
    void followEnvironment();
    void scheduleSync();
    void syncNotices();
    void syncPreview();
    void syncPicker();
    void followCaptions();
    // Writes the playback's opening flag to the captions when it changed since the last write.
    void followOpening(bool opening);
    void refreshAttention();
    void focusRequested();
    void proposeDefaultFocus();
    void phaseChanged();
    void selectLayout(MacPanelLayout layout);
    void openRow(const SessionCard& card);
    void closePicker();
    void layoutPicker();
    // Brings a part of the page in or out with the page's fade, at once in low-resource mode.
    void setPartShown(QWidget* part, bool shown);

    MacHubModel* const m_hub;
    MacPushToTalk* const m_talk;
    MacAttentionModel* const m_attention;
    MacThreadsModel* const m_threads;
    MacCaptionModel* const m_captions;
    QPointer<MacPanelState> m_panel;
    QPointer<MacAppearancePreferences> m_appearance;
    bool m_lowResource = false;

    QTimer m_sync;
    std::optional<QString> m_talkUnavailable;
    MacInboxPreview m_preview;
    bool m_captionsActive = false;
    std::optional<bool> m_captionKey;
    AsyncTask m_captionTask;
    std::optional<bool> m_openingWritten;
    std::optional<qint64> m_attentionKey;
    AsyncTask m_attentionTask;

    QVBoxLayout* m_column = nullptr;
    MacPlaybackHeading* m_heading = nullptr;
    std::optional<NoticeSlot> m_release;
    MacPendingNotice* m_pending = nullptr;
    QWidget* m_needsYouSlot = nullptr;
    std::optional<NoticeSlot> m_error;
    QWidget* m_top = nullptr;
    MacCaptionArea* m_captionArea = nullptr;
    QWidget* m_captionSpacer = nullptr;
    MacPinnedControlsRow* m_pinned = nullptr;
    QWidget* m_previewBlock = nullptr;
    MacInboxPreviewSection* m_previewSection = nullptr;
    std::optional<NoticeSlot> m_speaker;
    QWidget* m_footer = nullptr;
    MacSpeakerSection* m_speakerSection = nullptr;
    HomeTabs* m_tabs = nullptr;
    QPointer<QWidget> m_backdrop;
    QPointer<MacSpeakerPickerPopup> m_picker;
};
