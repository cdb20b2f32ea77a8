#pragma once

#include "shell/MacPanelResizeEdge.h"

#include <QWidget>

#include <functional>
#include <optional>

// What the resize layer reports to, and asks of, its owner.
struct MacResizeOverlayHooks {
    // True when a resize begins, false when it ends.
    std::function<void(bool resizing)> onResizeStateChanged = [](bool) {};
    std::function<void(const QRectF& frame)> onResizeUpdated = [](const QRectF&) {};
    // The final frame, once the pointer is released.
    std::function<void(const QRectF& frame)> onResizeCommitted = [](const QRectF&) {};
    std::function<QSizeF()> minSizeProvider = [] { return QSizeF(340, 420); };
    std::function<QSizeF()> maxSizeProvider = [] { return QSizeF(820, 1100); };
};

// A transparent layer over the whole content of a frameless window that takes the pointer only near
// the window's edges and corners, shows the matching resize cursor there and resizes the window by
// hand within the given sizes and the screen. Every other click reaches the views below. It keeps
// itself sized to its parent and above its siblings. Frames are the window's geometry in Qt's
// global coordinates. Main thread only.
class MacPanelResizeOverlay final : public QWidget {
    Q_OBJECT

public:
    explicit MacPanelResizeOverlay(QWidget* parent);
    ~MacPanelResizeOverlay() override;

    // Replaces every hook at once.
    void install(MacResizeOverlayHooks hooks) { m_hooks = std::move(hooks); }
    const MacResizeOverlayHooks& hooks() const { return m_hooks; }

    // A disabled overlay (a pinned panel) takes no pointer input and shows no resize cursor.
    bool resizeEnabled() const { return m_resizeEnabled; }
    void setResizeEnabled(bool enabled);
    const std::optional<MacPanelResizeEdge>& hoveringEdge() const { return m_hoveringEdge; }
    bool resizing() const { return m_drag.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MacResizeOverlayHooks m_hooks;
    struct Drag {
        MacPanelResizeEdge edge;
        QPointF startPoint;
        QRectF startFrame;
    };

    void followParent();
    void setHoveringEdge(std::optional<MacPanelResizeEdge> edge);
    void resizeTo(QPointF globalPoint);
    void endResize();

    bool m_resizeEnabled = true;
    std::optional<MacPanelResizeEdge> m_hoveringEdge;
    std::optional<Drag> m_drag;
};
