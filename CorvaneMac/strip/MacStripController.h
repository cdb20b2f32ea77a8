#pragma once

#include "shell/MacScreenSpace.h"
#include "strip/MacStripModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class MacFloatingWindow;
class MacStripPrefs;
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
// shares with the panel, pins it with the panel and keeps the strip model in step with the window. Frames are y-up points. Main thread only.
class MacStripController final : public QObject {
    Q_OBJECT

public:
    // Builds the strip's content for the model; the window owns what it returns.
    using ContentBuilder = std::function<QWidget*(MacStripModel& model)>;

    static constexpr QSizeF StripSize{300, 56};
    // Moves to the active desktop while unpinned.
    static constexpr int UnpinnedBehaviour = 322;
    // The window comes to the front once more after a pin change has settled.
    static constexpr int RefrontDelayMs = 220;

    // `prefs` must outlive the controller.
    MacStripController(MacStripPrefs& prefs, ContentBuilder content, QObject* parent = nullptr);
    ~MacStripController() override;

    MacStripPrefs& prefs() const { return m_prefs; }
    MacStripModel& model() { return m_model; }
    // None until first shown.
    MacFloatingWindow* window() const { return m_window; }

    // Replaces every hook at once; the strip model's actions become the application's.
    void install(MacStripHooks hooks);
    const MacStripHooks& hooks() const { return m_hooks; }

    void show(bool makeKey);
    void hide();
    void setPinned(bool pinned);
    // At the saved top-left point, else 8 points inside the primary screen's top-right corner,
    // fitted onto the screens.
    void placeWindow(MacFloatingWindow& window);
    void syncModelState();

private:
    MacFloatingWindow& makeWindow();
    void applyPinning(MacFloatingWindow& window, bool pinned);

    MacStripPrefs& m_prefs;
    MacStripHooks m_hooks;
    ContentBuilder m_content;
    MacStripModel m_model;
    QPointer<MacFloatingWindow> m_window;
    bool m_programmaticMove = false;
};
