#pragma once

#include "shell/MacClickThrough.h"
#include "shell/MacScreenSpace.h"
#include "strip/MacStripModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class InputShape;
class MacFloatingWindow;
class MacStripPrefs;
class PointerMotionMonitor;
class QWidget;

// What the strip asks of the application; the application installs its own.
struct MacStripHooks {
    std::function<void()> talk = [] {};
    std::function<void()> expand = [] {};
    std::function<void()> pin = [] {};
    // The visible frames of the screens, the primary screen first.
    std::function<QList<QRectF>()> visibleScreens = &MacScreenSpace::visibleFrames;
    // The window was made, before it is first shown.
    std::function<void(QWidget& window)> windowMade = [](QWidget&) {};
};

// The collapsed strip: a 300 x 56 point window that stands in for the panel. Creates it on the
// first show with a rounded surface that reports hover while unpinned, places it at the place it
// shares with the panel and saves the user's moves there, pins it with the panel and keeps the
// strip model in step with the window. While pinned and shown, clicks pass through it except over
// the regions its content reports, and hover comes from the click-through. Frames are y-up points.
// Main thread only.
class MacStripController final : public QObject {
    Q_OBJECT

public:
    // Builds the strip's content for the model; the window owns what it returns.
    using ContentBuilder = std::function<QWidget*(MacStripModel& model)>;

    static constexpr QSizeF StripSize{300, 56};
    // Moves to the active desktop while unpinned.
    static constexpr int UnpinnedBehaviour = 322;
    // The click-through looks again once a pin change has settled.
    static constexpr int RecheckDelayMs = 220;

    // `prefs`, `shape` and `motion` must outlive the controller; without `motion` the pointer is
    // sampled while a pinned strip follows it.
    MacStripController(MacStripPrefs& prefs, ContentBuilder content, InputShape& shape,
                       PointerMotionMonitor* motion = nullptr, QObject* parent = nullptr);
    ~MacStripController() override;

    MacStripPrefs& prefs() const { return m_prefs; }
    MacStripModel& model() { return m_model; }
    // None until first shown.
    MacFloatingWindow* window() const { return m_window; }
    const MacClickThrough& clickThrough() const { return m_clickThrough; }

    // Replaces every hook at once; the strip model's actions become the application's.
    void install(MacStripHooks hooks);
    const MacStripHooks& hooks() const { return m_hooks; }

    void show(bool makeKey);
    void hide();
    void setPinned(bool pinned);
    // At the saved top-left point, else 8 points inside the primary screen's top-right corner,
    // fitted onto the screens.
    void placeWindow(MacFloatingWindow& window);
    // Moves the window by a y-up vector, fitted onto the screens, and saves the new place.
    void nudge(QPointF vector);
    // Gives up key status and stays shown.
    void releaseFocus();
    void syncModelState();

private:
    MacFloatingWindow& makeWindow();
    void applyPinning(MacFloatingWindow& window, bool pinned);
    void setClickThroughActive(bool active);
    void saveUserMove();

    MacStripPrefs& m_prefs;
    MacStripHooks m_hooks;
    ContentBuilder m_content;
    MacStripModel m_model;
    QPointer<MacFloatingWindow> m_window;
    MacClickThrough m_clickThrough;
};
