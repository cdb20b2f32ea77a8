#pragma once

#include "shell/MacScreenSpace.h"
#include "strip/MacFloatingModel.h"
#include "strip/MacFloatingPrefs.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class MacFloatingWindow;
class QWidget;

// What the floating panel asks of the application; the application installs its own.
struct MacFloatingHooks {
    std::function<void()> faceAction = [] {};
    std::function<void()> openCorvane = [] {};
    // The visible frames of the screens, the primary screen first.
    std::function<QList<QRectF>()> visibleScreens = &MacScreenSpace::visibleFrames;
    // The window was made, before it is first shown.
    std::function<void(QWidget& window)> windowMade = [](QWidget&) {};
};

// The floating panel: a small always-on-top window in two sizes that shows the persona on a glass
// surface that reports hover while unpinned. Owns the window and its click hotspots, places it,
// pins it and keeps the floating model in step with the window. Frames are y-up points. Main thread only.
class MacFloatingController final : public QObject {
    Q_OBJECT

public:
    // Builds the panel's content; the window owns what it returns.
    using ContentBuilder = std::function<QWidget*(MacFloatingModel& model, MacFloatingPrefs& prefs)>;

    // Where the content reports its face and pin controls, in window coordinates (y-up).
    struct Targets {
        std::optional<QRectF> face;
        std::optional<QRectF> pin;

        bool operator==(const Targets&) const = default;
    };

    static constexpr QSizeF CompactSize{268, 80};
    static constexpr QSizeF LargeSize{332, 152};
    static QSizeF windowSize(MacFloatingPrefs::Size size);

    // `prefs` must outlive the controller.
    MacFloatingController(MacFloatingPrefs& prefs, ContentBuilder content, QObject* parent = nullptr);
    ~MacFloatingController() override;

    MacFloatingPrefs& prefs() const { return m_prefs; }
    MacFloatingModel& model() { return m_model; }
    // None until made.
    MacFloatingWindow* window() const { return m_window; }
    // The click hotspots over the face and the pin while the panel is pinned and visible.
    const QList<QWidget*>& hotspots() const { return m_hotspots; }
    const Targets& targets() const { return m_targets; }
    // True only while the program itself sets the window's frame.
    bool programmaticMove() const { return m_programmaticMove; }
    void setProgrammaticMove(bool programmaticMove) { m_programmaticMove = programmaticMove; }

    // Replaces every hook at once.
    void install(MacFloatingHooks hooks) { m_hooks = std::move(hooks); }
    const MacFloatingHooks& hooks() const { return m_hooks; }

    MacFloatingWindow& makeWindow();
    void applyPinning(int level, bool ignoresMouseEvents, int collectionBehaviour, MacFloatingWindow& window);
    // At the saved top-left point, else where the visible window is, else 24 points inside the
    // primary screen's top-left corner; moved onto the screens, never shrunk.
    void placeWindow(MacFloatingWindow& window, MacFloatingPrefs::Size size);
    void updateHotspots();
    void syncModelState();
    // Takes the content's rectangles (top-left origin) into window coordinates.
    void updateTargets(const Targets& reported);
    void setSize(MacFloatingPrefs::Size size);
    void show(bool makeKey);

private:
    MacFloatingPrefs& m_prefs;
    MacFloatingHooks m_hooks;
    ContentBuilder m_content;
    MacFloatingModel m_model;
    QPointer<MacFloatingWindow> m_window;
    QList<QWidget*> m_hotspots;
    Targets m_targets;
    bool m_programmaticMove = false;
};
