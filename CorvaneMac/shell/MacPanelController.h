#pragma once

#include "shell/MacPanelGeometry.h"
#include "shell/MacPanelPointerDispatch.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class Clock;
class CorvanePanel;
class MacAppearancePreferences;
class MacPanelState;
class MacStripPrefs;
class QWidget;
struct MacPanelStateHooks;

// What the panel's presentation asks of the rest of the application: the talk controller, the
// threads, the strip, the screen lock, the Escape hot key and the click-through chrome. Each answers
// harmlessly (false, none or nothing) until the application installs its own.
struct MacPanelHooks {
    // Builds the root view, once, when the panel is first shown.
    std::function<QWidget*()> makeContent;
    // The panel window was made, with its content, before it is first shown.
    std::function<void(QWidget& panel)> windowMade = [](QWidget&) {};
    // Neither lock flag is set and the session is known to be unlocked.
    std::function<bool()> screenKnownUnlocked = [] { return false; };
    // The status menu is open.
    std::function<bool()> menuTracking = [] { return false; };
    // The status button's frame (y-up points) while it counts as visible, else none.
    std::function<std::optional<QRectF>()> statusAnchor = [] { return std::optional<QRectF>(); };

    std::function<bool()> stripVisible = [] { return false; };
    // The strip window's frame, y-up points.
    std::function<std::optional<QRectF>()> stripFrame = [] { return std::optional<QRectF>(); };
    std::function<void()> hideStrip = [] {};
    std::function<void(bool pinned)> setStripPin = [](bool) {};

    std::function<void(bool key)> setPanelIsKey = [](bool) {};
    // The microphone flow is active or some thread dictates.
    std::function<bool()> voiceCaptureActive = [] { return false; };
    // Stops talk and dictation because the screen may be locked.
    std::function<void()> interruptTalk = [] {};
    std::function<void()> pauseAutoSend = [] {};
    std::function<bool()> countdownRunning = [] { return false; };
    std::function<bool()> talkStartedFromShortcut = [] { return false; };
    // Cancels talk, then every thread's voice work.
    std::function<void()> cancelTalkAndVoice = [] {};
    std::function<bool()> editsThreadDraft = [] { return false; };
    std::function<bool()> sendThreadDraft = [] { return false; };
    std::function<bool()> pasteImage = [] { return false; };

    std::function<void()> releaseEscape = [] {};
    // Registers or releases the Escape hot key for the current talk phase and countdown.
    std::function<void()> syncEscape = [] {};

    std::function<void(bool enabled)> setResizeEnabled = [](bool) {};
    // Click-through of the panel: whether it is active and whether it tracks hover.
    std::function<void(bool active, bool tracksHover)> updateClickThrough = [](bool, bool) {};
    // The panel's and the strip's click-through re-evaluate after a pin change has settled.
    std::function<void()> refreshClickThrough = [] {};
};

// Creates, shows, places and hides the main panel window for the panel state, keeps its frame in
// the user defaults and follows its window events. Frames are y-up points (MacScreenSpace).
// Main thread only.
class MacPanelController final : public QObject {
    Q_OBJECT

public:
    // Every reference must outlive the controller.
    MacPanelController(MacPanelState& state, MacAppearancePreferences& appearance, MacStripPrefs& stripPrefs,
                       const Clock& clock, QObject* parent = nullptr);
    ~MacPanelController() override;

    // Replaces every hook at once.
    void install(MacPanelHooks hooks);
    const MacPanelHooks& hooks() const { return m_hooks; }

    // The panel state's hooks with raise, raisePassively, hide, canCommit, canKeepPassiveReview
    // and confirmationInput set to this controller's operations, for the application to complete.
    MacPanelStateHooks panelStateHooks();

    // None until first shown; then kept for the whole run.
    CorvanePanel* panel() const { return m_panel; }
    MacPanelPointerDispatch& pointerDispatch() { return m_pointerDispatch; }

    void showPanel(bool passive);
    void hide();
    // Fully visible: unlocked, shown on the current desktop, on a screen, no sheet or menu over it,
    // and no window stacked above covers it. Anything unreadable answers false.
    bool panelUnobstructed() const;
    bool canCommit() const;

    void placePanel();
    // A new UI scale: the saved size keeps its proportion to the content.
    void applyUIScale(double scale);
    double appliedUIScale() const { return m_appliedUIScale; }
    void applyPanelLevel();
    // Pinned, no sheet shown and nothing holds the panel open.
    bool panelClickThroughAllowed() const;
    void savePanelFrame(const QRectF& frame);
    void panelMovedByUser(const QRectF& frame);
    void panelPinChanged();
    // A live resize by the resize chrome starts or ends; its final frame arrives through
    // savePanelFrame.
    void setResizing(bool resizing);
    // The panel's frame in y-up points.
    std::optional<QRectF> panelFrame() const;

private:
    void ensurePanel();
    void connectPanel();
    void orderFront();
    void setFrame(const QRectF& frame);
    bool onSomeScreen() const;
    bool panelVisible() const;
    void becameKey();
    void resignedKey();
    void exposureChanged(bool exposed);
    void closing();
    void moved();
    void resized();
    bool placedByProgram() const;

    MacPanelState& m_state;
    MacPanelHooks m_hooks;
    MacAppearancePreferences& m_appearance;
    MacStripPrefs& m_stripPrefs;
    MacPanelPointerDispatch m_pointerDispatch;
    QPointer<CorvanePanel> m_panel;
    bool m_programmaticMove = false;
    bool m_resizing = false;
    double m_appliedUIScale = 1.0;
    // What the last scale change saved, before rounding.
    std::optional<MacRescaledPanelSize> m_lastRescale;
    // The frame the program last gave the panel (Qt's coordinates).
    QRect m_placedGeometry;
    std::optional<bool> m_appliedSticky;
};
