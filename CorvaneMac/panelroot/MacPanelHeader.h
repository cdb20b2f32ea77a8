#pragma once

#include "shell/MacPanelState.h"
#include "shell/MacStatusSnapshot.h"

#include <QPointer>
#include <QWidget>

class Clock;
class MacAttentionModel;
class MacButton;
class MacHubModel;
class MacPinButton;
class MacStatusPill;
class MacThreadHeaderActions;
class MacThreadHeaderTitle;
class MacThreadModel;
class MacThreadsModel;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;

// What the panel root computes for the header on every render.
struct MacPanelHeaderInputs {
    // More than one page on the stack, and neither captureTalk nor pinnedPresentation.
    bool showBack = false;
    // The capture page while talk opens, records or thinks.
    bool captureTalk = false;
    // Pinned and no sheet shown.
    bool pinnedPresentation = false;
    MacHubStatusLine status{};
    MacTalkPhase talkPhase = MacTalkPhase::idle;

    bool operator==(const MacPanelHeaderInputs&) const = default;
};

// The trailing control beside the title.
enum class MacHeaderTrailing { none, threadActions, connection, statusPill };

// Which of the header's slots are filled, and the plain title. A pure function of the root's inputs
// and what the panel state and the hub say.
struct MacPanelHeaderSlots {
    struct Facts {
        MacPanelPage page = MacPanelPage::home;
        qsizetype entryCount = 1;
        bool pin = false;
        bool sheetShown = false;
        bool hubReachable = false;
        bool hubPaired = false;
        // The threads model has a model for its selected card.
        bool threadSelected = false;
    };

    bool back = false;
    // The open thread's own title block instead of the plain title.
    bool threadTitle = false;
    QString title{};
    MacHeaderTrailing trailing = MacHeaderTrailing::none;
    bool pin = false;
    bool collapse = false;
    bool close = false;

    bool operator==(const MacPanelHeaderSlots&) const = default;

    static MacPanelHeaderSlots decide(const MacPanelHeaderInputs& inputs, const Facts& facts);
};

// The top row of the panel: Back, the title (or the open thread's title block), the trailing status
// or thread controls, the pin and the Collapse and Close buttons. It observes the panel state, the
// hub and the threads and takes the rest from setInputs(); it owns none of them. Slots that come and
// go fade in and out unless motion is reduced.
class MacPanelHeader final : public QWidget {
    Q_OBJECT

public:
    // Every model and the clock must outlive the header; threads and attention may be absent.
    MacPanelHeader(MacPanelState& panel, MacHubModel& hub, MacThreadsModel* threads, MacAttentionModel* attention,
                   const Clock& clock, QWidget* parent = nullptr);
    ~MacPanelHeader() override;

    void setInputs(const MacPanelHeaderInputs& inputs);
    const MacPanelHeaderSlots& slots() const { return m_slots; }

private:
    MacPanelHeaderSlots::Facts facts() const;
    MacThreadModel* selectedThread() const;
    void refresh();
    void refreshThreadViews(MacThreadModel* thread);
    void showSlot(QWidget* slot, bool shown);
    static QPropertyAnimation* fadeIn(QObject* effect, const QByteArray& property, QWidget* slot);
    void applyMetrics();

    MacPanelState& m_panel;
    MacHubModel& m_hub;
    QPointer<MacThreadsModel> m_threads;
    QPointer<MacAttentionModel> m_attention;
    const Clock& m_clock;
    MacPanelHeaderInputs m_inputs;
    MacPanelHeaderSlots m_slots;

    QHBoxLayout* m_row = nullptr;
    MacButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    MacStatusPill* m_connection = nullptr;
    MacStatusPill* m_statusPill = nullptr;
    MacPinButton* m_pin = nullptr;
    MacButton* m_collapse = nullptr;
    MacButton* m_close = nullptr;
    // The open thread's title block and controls, made for the thread model they show.
    QPointer<MacThreadModel> m_shownThread;
    MacThreadHeaderTitle* m_threadTitle = nullptr;
    MacThreadHeaderActions* m_threadActions = nullptr;
};
