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
class QWidget;

struct MacClickThroughHooks {
    // Told when the pointer enters or leaves the window's frame, while hover is tracked.
    std::function<void(bool inside)> pointerInside = [](bool) {};
};

// Lets clicks on one window fall through to whatever lies underneath, except on its interactive
// regions, and reports whether the pointer is over the window. While active, the window's input
// shape is the regions grown by 3 points, so the X server itself hands every other click to the
// windows below (a press that began elsewhere stays with its window until release). The owner
// installs the hooks once and sets window, regions and active directly; after changing active it
// calls refreshMonitors, and after any change update. Main thread only.
class MacClickThrough final : public QObject {
    Q_OBJECT

public:
    // `shape` must outlive the controller.
    explicit MacClickThrough(InputShape& shape, QObject* parent = nullptr);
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
    // The input shape in force; none while the whole window takes the pointer.
    const std::optional<QRegion>& appliedShape() const { return m_appliedShape; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MacClickThroughHooks m_hooks;
    void reportPresence(const QWidget& window);
    void applyShape(const std::optional<QRegion>& shape);
    void pollPointer();

    InputShape& m_shape;
    bool m_tracksHover = false;
    std::optional<bool> m_lastPointerInside;
    std::optional<QRegion> m_appliedShape;
    QPointer<QWidget> m_shapedWindow;
    bool m_monitoring = false;
    // Outside our own windows no motion reaches us, so the pointer is sampled there.
    QTimer m_pointerPoll;
    QPoint m_lastPointer;
};
