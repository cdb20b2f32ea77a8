#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QTimer>

#include <functional>
#include <optional>

class InputShape;
class PointerMotionMonitor;
class QWidget;

struct MacClickThroughHooks {
    // Told when the pointer enters or leaves the window's frame, while hover is tracked.
    std::function<void(bool inside)> pointerInside = [](bool) {};
};

// Lets clicks on one window fall through to whatever lies underneath, except on its interactive
// regions, and reports whether the pointer is over the window. While active, the window's input
// shape is the regions grown by 3 points, so the X server itself hands every other click to the
// windows below (a press that began elsewhere stays with its window until release). Hover comes
// from the window's own enter and leave events; only while the window also lets clicks through,
// where those cannot tell, does it follow the pointer over the whole desktop, by its motion events
// (by sampling only where the desktop gives none). Nothing wakes it while the pointer rests. The
// owner installs the hooks once and sets window, regions and active directly; after changing active
// it calls refreshMonitors, and after any change update. Main thread only.
class MacClickThrough final : public QObject {
    Q_OBJECT

public:
    // `shape` and `motion` must outlive the controller; without `motion` the pointer is sampled.
    explicit MacClickThrough(InputShape& shape, PointerMotionMonitor* motion = nullptr, QObject* parent = nullptr);
    ~MacClickThrough() override;

    QPointer<QWidget> window;
    // A pointer on a resize edge of a resizable window also keeps it clickable.
    bool allowsResizeEdges = false;
    // In the window's coordinates (MacInteractiveRegions).
    QList<QRectF> regions;
    bool active = false;

    // Replaces the hooks at once.
    void install(MacClickThroughHooks hooks) { m_hooks = std::move(hooks); }
    const MacClickThroughHooks& hooks() const { return m_hooks; }

    // The part of a window of `size` that takes the pointer while click-through is in force: every
    // region grown by 3 points, plus the resize zones when `resizeEdges`, within the window.
    static QRegion interactiveShape(const QList<QRectF>& regions, QSize size, bool resizeEdges);

    void update();
    // Watches the pointer exactly while active or hover is tracked.
    void refreshMonitors();
    bool tracksHover() const { return m_tracksHover; }
    void setTracksHover(bool tracksHover);
    const std::optional<bool>& lastPointerInside() const { return m_lastPointerInside; }
    bool monitoring() const { return m_monitoring; }
    // The pointer is followed over the whole desktop (hover over parts that let clicks through).
    bool followsPointer() const { return m_followingPointer; }
    // A timer samples the pointer: only while following it without motion events.
    bool samplesPointer() const { return m_pointerPoll.isActive(); }
    // The input shape in force; none while the whole window takes the pointer.
    const std::optional<QRegion>& appliedShape() const { return m_appliedShape; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MacClickThroughHooks m_hooks;
    void reportPresence(const QWidget& window);
    void applyShape(const std::optional<QRegion>& shape);
    void pollPointer();
    void followPointer(bool follow);

    InputShape& m_shape;
    PointerMotionMonitor* m_motion;
    bool m_tracksHover = false;
    std::optional<bool> m_lastPointerInside;
    std::optional<QRegion> m_appliedShape;
    QPointer<QWidget> m_shapedWindow;
    bool m_monitoring = false;
    bool m_followingPointer = false;
    bool m_motionStarted = false;
    // A burst of motion events makes one update.
    QTimer m_motionSettle;
    // Where the desktop reports no motion, the pointer is sampled while it is followed.
    QTimer m_pointerPoll;
    QPoint m_lastPointer;
};
