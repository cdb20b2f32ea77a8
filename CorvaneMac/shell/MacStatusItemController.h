#pragma once

#include "platform/AppearanceSource.h"
#include "platform/AsyncTask.h"
#include "shell/MacKeyEquivalent.h"
#include "shell/MacPanelState.h"
#include "shell/MacStatusSnapshot.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <map>
#include <optional>

class Clock;
class MacAppearancePreferences;
class QAction;
class QMenu;
class Sleeper;
class StatusItem;

// What the status item reads of the hub model, the talk controller, the threads, the strip and
// the floating panel. Each answers harmlessly until the application sets it.
struct MacStatusHooks {
    std::function<MacHubStatusInput()> hub = [] { return MacHubStatusInput(); };
    std::function<MacTalkStatusInput()> talk = [] { return MacTalkStatusInput(); };
    // Some thread model records a dictation.
    std::function<bool()> dictating = [] { return false; };
    // The talk phase is permission, opening, recording or thinking.
    std::function<bool()> micFlowActive = [] { return false; };
    std::function<void()> pauseAutoSend = [] {};
    // Registers or releases the Escape hot key for the current talk phase and countdown.
    std::function<void()> syncEscape = [] {};

    std::function<bool()> stripVisible = [] { return false; };
    std::function<void()> expandStrip = [] {};

    // The floating panel; its items do nothing while it does not exist.
    std::function<bool()> floatingExists = [] { return false; };
    std::function<bool()> floatingVisible = [] { return false; };
    std::function<bool()> floatingPinned = [] { return false; };
    std::function<bool()> floatingLarge = [] { return false; };
    std::function<void()> toggleFloating = [] {};
    std::function<void()> toggleFloatingPin = [] {};
    std::function<void()> toggleFloatingSize = [] {};
    std::function<void()> focusFloating = [] {};

    // The appearance the application draws in, which the menu takes each time it opens.
    std::function<SystemAppearance()> appearance = [] { return SystemAppearance(); };
};

// The status item: its glyph and tooltip follow the status snapshot, a click toggles the panel and
// a secondary click opens the menu of panel, floating-panel and window-scale actions, drawn in the
// panel's colours, whose key equivalents work while it is open. Main thread only.
class MacStatusItemController final : public QObject {
    Q_OBJECT

public:
    // Every reference must outlive the controller.
    MacStatusItemController(StatusItem& item, MacPanelState& state, MacAppearancePreferences& appearance,
                            const Clock& clock, Sleeper& sleeper, QObject* parent = nullptr);
    ~MacStatusItemController() override;

    // Replaces every hook at once.
    void install(MacStatusHooks hooks);
    const MacStatusHooks& hooks() const { return m_hooks; }

    // Shows the item and brings it up to date.
    void start();
    // Brings glyph, tooltip and the expiry wake-up up to date; touches the item only on a change.
    void refreshStatus();
    // Queues one refresh for after the current change; a burst of changes refreshes once.
    void scheduleRefresh();

    void statusPressed();
    void showStatusMenu();
    bool menuTracking() const { return m_menuTracking; }
    QMenu& menu() const { return *m_menu; }

    // The item is in a tray and, where the tray tells its rectangle, that lies on a screen; when it
    // is not visible, the panel opens at launch.
    bool statusItemVisible() const;
    // What the panel hangs from while the item counts as visible, in y-up points: the item's
    // rectangle, else the point of its last click (held on the screen it is on, as an empty
    // rectangle); none when neither is known.
    std::optional<QRectF> statusAnchor() const;

    // A hub is paired and nothing holds the panel open.
    bool canNavigateFromMenu() const;
    void perform(MacStatusMenuAction action);
    void zoomIn();
    void zoomOut();
    void resetScale();

    const std::optional<MacStatusSnapshot>& lastStatusSnapshot() const { return m_lastSnapshot; }
    // The expiry (seconds since 1970) the next wake-up is set for.
    const std::optional<double>& lastPendingNextExpiry() const { return m_lastNextExpiry; }

private:
    MacStatusHooks m_hooks;
    static QCoro::Task<> wakeAtExpiry(QPointer<MacStatusItemController> controller, Sleeper* sleeper,
                                      double delay, CancelToken token);

    void rebuildMenu();
    void addFloatingItems();
    void addScaleMenu();
    void giveKeyEquivalent(QAction* item, MacKeyEquivalent equivalent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::optional<double> nextExpiry(double now) const;
    void scheduleExpiry(std::optional<double> next, double now);

    StatusItem& m_item;
    MacPanelState& m_state;
    MacAppearancePreferences& m_appearance;
    const Clock& m_clock;
    Sleeper& m_sleeper;
    QMenu* m_menu;
    QPointer<QMenu> m_scaleMenu;
    // The items that carry a key equivalent in the menu as last built.
    std::map<MacKeyEquivalent, QPointer<QAction>> m_keyEquivalents;
    bool m_menuTracking = false;
    bool m_refreshQueued = false;
    std::optional<MacStatusSnapshot> m_lastSnapshot;
    std::optional<double> m_lastNextExpiry;
    AsyncTask m_expiryTask;
};
