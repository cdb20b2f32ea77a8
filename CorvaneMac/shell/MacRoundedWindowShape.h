#pragma once

#include <QObject>
#include <QRegion>
#include <QSize>

#include <optional>

class BoundingShape;
class CompositingWatcher;
class QWidget;

// Keeps a rounded translucent window looking right whether or not a compositor runs. Without one,
// whatever the window leaves clear shows black: the window then gets its rounded outline as its
// bounding shape, and tells its backdrops (MacOpaqueWindowKey) to draw an opaque body. With one, it
// is a plain translucent window again. Follows the window's size and the compositor coming and
// going. A child of the window; main thread only.
class MacRoundedWindowShape final : public QObject {
    Q_OBJECT

public:
    // `compositing` and `shape` must outlive this object.
    MacRoundedWindowShape(QWidget& window, qreal radius, CompositingWatcher& compositing, BoundingShape& shape);

    // The pixels of a size x size rectangle with corners of that radius (held to half the shorter
    // side): a pixel belongs when its centre lies inside the rounded rectangle.
    static QRegion outline(QSize size, qreal radius);

    // The outline in force; none while the compositor blends the window.
    const std::optional<QRegion>& appliedOutline() const { return m_applied; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QWidget& m_window;
    qreal m_radius;
    CompositingWatcher& m_compositing;
    BoundingShape& m_shape;
    std::optional<QRegion> m_applied;
};
