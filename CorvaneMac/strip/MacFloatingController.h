#pragma once

#include "shell/MacScreenSpace.h"
#include "strip/MacFloatingModel.h"
#include "strip/MacFloatingPrefs.h"
#include "strip/MacFloatingWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class InputShape;
class MacFloatingHotspots;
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
// surface that reports hover while unpinned. Owns the window, places it, saves the user's moves,
// pins it and keeps the floating model in step with the window. Pinned and visible, the window
// takes the pointer only over two hotspots, the face and the pin: a click on the face runs the face
// action and one on the pin unpins. Frames and hotspots are y-up points. Main thread only.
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
    static constexpr int UnpinnedBehaviour = 320;
    static QSizeF windowSize(MacFloatingPrefs::Size size);

    // `prefs` and `shape` must outlive the controller.
    MacFloatingController(MacFloatingPrefs& prefs, ContentBuilder content, InputShape& shape, QObject* parent = nullptr);
    ~MacFloatingController() override;

    MacFloatingPrefs& prefs() const { return m_prefs; }
    MacFloatingModel& model() { return m_model; }
    // None until made.
    MacFloatingWindow* window() const { return m_window; }
    // The face and pin hotspots in window coordinates, face first, while the panel is pinned and
    // visible; else none.
    const QList<QRectF>& hotspots() const { return m_hotspots; }
    const Targets& targets() const { return m_targets; }
    // The input shape in force (top-left origin); none while the whole window takes the pointer.
    const std::optional<QRegion>& appliedShape() const { return m_appliedShape; }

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
    // Does not change the prefs' shown flag: the application does.
    void show(bool makeKey);

    void togglePin();
    void toggleSize();
    // The pin hotspot's action.
    void unpin();
    // Ctrl+W and the content's close: hides the panel and remembers it closed.
    void close();
    // Escape: gives up key status and stays shown.
    void releaseFocus();
    // Moves the window by a y-up vector onto the screens and saves the new place.
    void nudge(QPointF vector);

private:
    void applyPinnedState(bool pinned, MacFloatingWindow& window);
    // Sets the pinning of the state and puts the frame back where it was, as the program's own move.
    void repin(bool pinned);
    void orderOut();
    void applyInputShape();
    QRectF fallbackFace(QSizeF window) const;
    void saveUserMove();

    MacFloatingPrefs& m_prefs;
    MacFloatingHooks m_hooks;
    ContentBuilder m_content;
    InputShape& m_shape;
    MacFloatingModel m_model;
    QPointer<MacFloatingWindow> m_window;
    std::unique_ptr<MacFloatingHotspots> m_spots;
    QList<QRectF> m_hotspots;
    Targets m_targets;
    std::optional<QRegion> m_appliedShape;
};
