#pragma once

#include "platform/OutsideClickMonitor.h"

#include <QObject>
#include <QPoint>
#include <QSet>

#include <functional>

class CorvanePanel;
class MacAppearancePreferences;
class MacPanelPointerDispatch;
class MacPanelState;
class QKeyEvent;
class QMouseEvent;
class QWindow;

// What the panel's monitors ask of the rest of the application. Each answers harmlessly until the
// application installs its own.
struct MacPanelMonitorHooks {
    // The panel window, once it exists.
    std::function<CorvanePanel*()> panel = [] { return nullptr; };
    // Pinned, no sheet shown and nothing holds the panel open: clicks may pass through it.
    std::function<bool()> clickThroughAllowed = [] { return false; };
    // The panel lets the pointer through right now, at that desktop position.
    std::function<bool(QPoint globalPosition)> panelIgnoresPointerAt = [](QPoint) { return false; };
    std::function<void()> pauseAutoSend = [] {};
    std::function<void()> releaseShortcutEscape = [] {};
    // Escape while the talk shortcut's key is held: the shortcut's own, which cancels a capture and
    // nothing else; false when the key is not held.
    std::function<bool()> escapeTalkShortcut = [] { return false; };
    // Escape on the thread page: cancels the selected thread's dictation or voice draft; false when
    // it has neither, so Escape goes back instead.
    std::function<bool()> cancelSelectedThreadVoice = [] { return false; };
    std::function<bool()> canNavigateFromMenu = [] { return false; };
    // Clears the panel's passive flag and makes it the focused window.
    std::function<void()> activatePanel = [] {};
};

// The application's two monitors of the panel. As an application event filter it sees every key
// and mouse event of the application before its window does: the first click on a panel shown
// without the focus only focuses it, confirmation sheets get Tab, Return and Escape, and the panel
// gets its Ctrl shortcuts (Ctrl stands for Command: settings, quit, zoom). handleOutsideClick takes
// the presses anywhere on the desktop (an OutsideClickMonitor) and takes the focus from the panel
// when the click was elsewhere; an unpinned panel, which hangs from the status item like a menu,
// closes then too, unless something holds it open or the click was on the desktop's shell (where
// the status item's own click toggles it). The panel records its own pointer events for
// confirmations; this filter leaves them to it. Main thread only.
class MacPanelEventMonitor final : public QObject {
    Q_OBJECT

public:
    // Every reference must outlive the monitor.
    MacPanelEventMonitor(MacPanelState& state, MacAppearancePreferences& appearance,
                         MacPanelPointerDispatch& pointerDispatch, QObject* parent = nullptr);
    ~MacPanelEventMonitor() override;

    // Replaces every hook at once.
    void install(MacPanelMonitorHooks hooks);
    const MacPanelMonitorHooks& hooks() const { return m_hooks; }

    // Installs or removes the application event filter.
    void installFilter();
    void removeFilter();

    void handleOutsideClick(QPoint globalPosition,
                            OutsideClickMonitor::Target target = OutsideClickMonitor::Target::elsewhere);

    // Buttons whose press focused the panel; their release is swallowed.
    const QSet<Qt::MouseButton>& activationButtons() const { return m_activationButtons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MacPanelMonitorHooks m_hooks;
    bool inPanel(const QObject* watched) const;
    bool mouseUp(const QMouseEvent& event, bool inPanel);
    bool mouseDown(const QMouseEvent& event);
    bool keyDown(const QKeyEvent& event);
    bool shortcut(const QKeyEvent& event);

    MacPanelState& m_state;
    MacAppearancePreferences& m_appearance;
    MacPanelPointerDispatch& m_pointerDispatch;
    QSet<Qt::MouseButton> m_activationButtons;
    bool m_installed = false;
};
