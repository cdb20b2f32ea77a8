#pragma once

#include "hub/Pairing.h"
#include "platform/AsyncTask.h"
#include "shell/MacPanelConfirmation.h"
#include "talk/MacTalkPhase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class Sleeper;

// The pages of the panel. `capture` and `review` are the talk pages; `pairing` and `verify` the
// pairing pages.
enum class MacPanelPage {
    home,
    playback,
    settings,
    health,
    pairing,
    pairPhone,
    verify,
    capture,
    review,
    threads,
    thread,
    newThread,
    needs,
};

// How MacPanelState::show reveals the panel: a status-item click, the talk shortcut (without
// activating the application) or any other request.
enum class MacPanelShowMode { toggle, passive, show };

// The status menu's actions, in menu order.
enum class MacStatusMenuAction { open, playback, threads, keepOpen, settings, health, quit };

QString statusMenuTitle(MacStatusMenuAction action);

// How a commit request was made. `mouseDown` is the uptime (Clock::uptime, stamped when the press
// arrived) of the mouse-down that began a pointer click; absent when none matched.
struct MacConfirmationInput {
    enum class Kind { pointer, nonPointer };
    Kind kind = Kind::nonPointer;
    std::optional<double> mouseDown;

    static MacConfirmationInput pointer(std::optional<double> mouseDown) { return {Kind::pointer, mouseDown}; }
    static MacConfirmationInput nonPointer() { return {}; }
};

// The system's double-click interval, seconds.
double systemDoubleClickInterval();

// What the panel's presentation asks of the window and of the rest of the application, installed
// by the application delegate right after launch; the defaults keep a standalone instance harmless.
struct MacPanelStateHooks {
    std::function<void()> raise = [] {};
    std::function<void()> raisePassively = [] {};
    std::function<void()> hide = [] {};
    std::function<void()> terminate = [] {};
    // Collapses the panel into the strip.
    std::function<void()> collapse = [] {};
    std::function<void()> pauseReview = [] {};
    // Read by the application delegate, not by the presentation model.
    std::function<bool()> canKeepPassiveReview = [] { return false; };
    std::function<void()> cancelTalk = [] {};
    // The talk controller has work that must not be thrown away.
    std::function<bool()> talkProtected = [] { return false; };
    // Opening, recording or thinking.
    std::function<bool()> micFlowActive = [] { return false; };
    // The current hub pairing, for the sheet's pairing guard.
    std::function<std::optional<Pairing>()> pairingSnapshot = [] { return std::optional<Pairing>(); };
    // The panel is key and the screen is known to be unlocked.
    std::function<bool()> canCommit = [] { return true; };
    // How the event being handled was made.
    std::function<MacConfirmationInput()> confirmationInput = [] { return MacConfirmationInput::nonPointer(); };
    // Seconds.
    std::function<double()> doubleClickInterval = &systemDoubleClickInterval;
};

// The presentation model of the main panel: the page stack, whether the panel is shown, the
// confirmation sheet over it and the flags its views and the application delegate share. It knows
// no windows: it acts on them through the hooks the delegate installs. Main thread only.
// Every published field announces each change (never an unchanged value) through its signal.
class MacPanelState final : public QObject {
    Q_OBJECT

public:
    // One element of the page stack; a new id for every entry, also when a page is replaced.
    struct Entry {
        QUuid id;
        MacPanelPage page = MacPanelPage::home;
        // Focus identifier of the control that opened the page; focus returns there on pop.
        std::optional<QString> invoker;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    enum class SheetFocus { safe, confirm };
    Q_ENUM(SheetFocus)

    using ConfirmationInput = MacConfirmationInput;

    // First: pinned and no sheet shown; second: the pointer is over the panel.
    struct PinPresentation {
        bool pinnedWithoutSheet = false;
        bool pointerInside = false;
    };

    // `clock` gives uptime and the current date; `sleeper` times the pointer-arming delay. Both must
    // outlive the model.
    MacPanelState(MacPanelPage page, const Clock& clock, Sleeper& sleeper, QObject* parent = nullptr);
    ~MacPanelState() override;

    static QString title(MacPanelPage page);

    // Replaces every hook at once.
    void install(MacPanelStateHooks hooks);
    const MacPanelStateHooks& hooks() const { return m_hooks; }
    // Asked first by goBack when set (by the root view); true: the current page consumed Back.
    void setBackInterceptor(std::function<bool()> interceptBack) { m_interceptBack = std::move(interceptBack); }
    // The shown pairing page's reset, run when the panel leaves a pairing page or closes, and at
    // quit. Set by the page while shown (`owner` names it), not by the hooks the delegate installs
    // once at launch.
    void setStopPairing(const void* owner, std::function<void()> stopPairing);
    // Puts a no-op back, only while `owner` still holds the action.
    void releaseStopPairing(const void* owner);
    void stopPairing() const;

    // Published fields.
    const QList<Entry>& entries() const { return m_entries; }
    const std::optional<MacPanelConfirmation>& sheet() const { return m_sheet; }
    SheetFocus sheetFocus() const { return m_sheetFocus; }
    bool visible() const { return m_visible; }
    bool occluded() const { return m_occluded; }
    bool focused() const { return m_focused; }
    bool pairingWork() const { return m_pairingWork; }
    bool modalOpen() const { return m_modalOpen; }
    bool pin() const { return m_pin; }
    bool detached() const { return m_detached; }
    bool pointerInside() const { return m_pointerInside; }
    bool speakerPickerOpen() const { return m_speakerPickerOpen; }
    bool speakersExpanded() const { return m_speakersExpanded; }
    const std::optional<QString>& focusID() const { return m_focusID; }
    const std::optional<QString>& inlineNotice() const { return m_inlineNotice; }
    bool pendingNoticeDismissed() const { return m_pendingNoticeDismissed; }
    bool confirmPointerArmed() const { return m_confirmPointerArmed; }

    // Fields the window, the pages and the delegate write.
    void setVisible(bool visible);
    void setOccluded(bool occluded);
    void setFocused(bool focused);
    void setPairingWork(bool pairingWork);
    void setModalOpen(bool modalOpen);
    void setPin(bool pin);
    void setDetached(bool detached);
    void setPointerInside(bool pointerInside);
    void setSpeakerPickerOpen(bool open);
    void setSpeakersExpanded(bool expanded);
    void setFocusID(const std::optional<QString>& focusID);
    void setInlineNotice(const std::optional<QString>& notice);
    void setPendingNoticeDismissed(bool dismissed);
    void setSheetFocus(SheetFocus focus);
    // The user now works in the panel, so it no longer hides when talk ends.
    void clearShortcutOpenedHidden() { m_shortcutOpenedHidden = false; }

    // The current page; home on an empty stack.
    MacPanelPage page() const;
    // A sheet, pairing work, a modal dialog, protected talk or the review page keeps the panel up.
    bool holdsOpen() const;
    PinPresentation pinPresentation() const;
    // All seven actions, or only open and quit while no hub is paired or the panel is held open.
    QList<MacStatusMenuAction> statusMenuActions(bool hubPaired) const;

    // Navigation.
    void reset(MacPanelPage page);
    void show(MacPanelShowMode mode);
    void hidePanel();
    void dismiss();
    void open(MacPanelPage page, const std::optional<QString>& invoker = std::nullopt);
    void push(MacPanelPage page, const std::optional<QString>& invoker = std::nullopt);
    void replaceCurrent(MacPanelPage page);
    void pop();
    void goBack();
    void escape();
    void followTalkPhase(MacTalkPhase phase);
    void collapseSpeakersWhenPinned();

    // The confirmation sheet (defined in MacPanelConfirmation.cpp).
    void present(MacPanelConfirmation confirmation);
    void cancelSheet();
    // Carries out the shown request when `id` names it and every guard passes; a changed pairing
    // or a passed expiry withdraws it with a notice. No input: ask confirmationInput.
    void commit(const QUuid& id, const QDateTime& date, std::optional<ConfirmationInput> input = std::nullopt);
    void toggleSheetFocus();
    void activateSheetFocus();
    void requestQuit();

Q_SIGNALS:
    // The stack changed in any way; entries() holds the new stack.
    void entriesChanged();
    void sheetChanged();
    void sheetFocusChanged(MacPanelState::SheetFocus focus);
    void visibleChanged(bool visible);
    void occludedChanged(bool occluded);
    void focusedChanged(bool focused);
    void pairingWorkChanged(bool pairingWork);
    void modalOpenChanged(bool modalOpen);
    void pinChanged(bool pin);
    void detachedChanged(bool detached);
    void pointerInsideChanged(bool pointerInside);
    void speakerPickerOpenChanged(bool open);
    void speakersExpandedChanged(bool expanded);
    void focusIDChanged(const std::optional<QString>& focusID);
    void inlineNoticeChanged(const std::optional<QString>& notice);
    void pendingNoticeDismissedChanged(bool dismissed);
    void confirmPointerArmedChanged(bool armed);

private:
    MacPanelStateHooks m_hooks;
    std::function<bool()> m_interceptBack;
    std::function<void()> m_stopPairing;
    const void* m_stopPairingOwner = nullptr;
    static Entry newEntry(MacPanelPage page, const std::optional<QString>& invoker);
    static QCoro::Task<> armPointerCommit(QPointer<MacPanelState> model, QUuid id,
                                          std::chrono::milliseconds delay, Sleeper* sleeper,
                                          CancelToken token);

    void setEntries(QList<Entry> entries);
    void setSheet(std::optional<MacPanelConfirmation> sheet);
    void setConfirmPointerArmed(bool armed);
    void closeSpeakers();
    void leavePairing();
    void showTalkPage(MacPanelPage talkPage);
    void startArming(const QUuid& id, double delay);
    // Ends the shown sheet without running either of its actions and returns it.
    std::optional<MacPanelConfirmation> takeSheet();

    const Clock& m_clock;
    Sleeper& m_sleeper;

    QList<Entry> m_entries;
    std::optional<MacPanelConfirmation> m_sheet;
    SheetFocus m_sheetFocus = SheetFocus::safe;
    bool m_visible = false;
    bool m_occluded = false;
    bool m_focused = false;
    bool m_pairingWork = false;
    bool m_modalOpen = false;
    bool m_pin = false;
    bool m_detached = false;
    bool m_pointerInside = false;
    bool m_speakerPickerOpen = false;
    bool m_speakersExpanded = false;
    std::optional<QString> m_focusID;
    std::optional<QString> m_inlineNotice;
    bool m_pendingNoticeDismissed = false;
    bool m_confirmPointerArmed = true;

    // The pairing when the shown sheet was presented.
    std::optional<Pairing> m_sheetPairing;
    // Uptime before which a click's mouse-down cannot commit the sheet.
    double m_earliestPointerCommit = 0;
    AsyncTask m_confirmArmTask;
    // The talk shortcut revealed a hidden panel, so it hides again when talk ends.
    bool m_shortcutOpenedHidden = false;
};
