#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The panel's size for a UI scale and its frame below the status item or grown out of the strip.
// Frames are y-up points as in MacScreenFit.h. Pure; never fails.

// The panel size rule: a dimension that is not finite takes the default (408 x 560 scaled), then
// each is held between panelMinSize and panelMaxSize.
QSizeF clampedPanelSize(double width, double height, double scale);
// 340 x 420 scaled, rounded half away from zero.
QSizeF panelMinSize(double scale);
// 820 x 1100 scaled, never smaller than at scale 1.
QSizeF panelMaxSize(double scale);
QSizeF defaultPanelSize(double scale);

// Hangs 4 points below the status button (`anchor`, none when it is not visible) with their right
// edges lined up, never above the visible frame's top, 8 points from its other edges; a button in
// the lower half of the screen (a tray in a bottom panel) has the panel stand 4 points above it
// instead, never below the visible frame's bottom. Without an anchor the top-right corner sits 8
// points inside the visible frame's. The size shrinks to fit.
QRectF panelFrameBelowStatusItem(const std::optional<QRectF>& anchor, const QRectF& visibleFrame, QSizeF size);

// One screen: its whole frame and the part that panels and docks leave free, y-up.
struct MacScreenArea {
    QRectF frame;
    QRectF visible;
};

// Everything the panel's place depends on.
struct MacPanelPlacement {
    // Primary first.
    QList<MacScreenArea> screens;
    // The panel is pinned or was dragged away from the status item.
    bool pinnedOrDetached = false;
    std::optional<QPointF> savedTopLeft;
    // The saved size for the scale in force.
    QSizeF size;
    // What the panel hangs from (MacStatusItemController::statusAnchor), none without one.
    std::optional<QRectF> anchor;
};

// Where the panel goes: at its saved point, fitted onto the screens, while pinned or detached;
// otherwise hung from the anchor on the screen that holds it (else the primary screen). None
// without screens.
std::optional<QRectF> placedPanelFrame(const MacPanelPlacement& placement);

// The saved size carried from one UI scale to another. `exact` is the size before rounding, so
// that a scale change and the way back give the saved size back exactly; it stands only while the
// size saved is still the one it was saved as.
struct MacRescaledPanelSize {
    QSizeF exact;
    QSizeF saved;
};
MacRescaledPanelSize rescaledPanelSize(QSizeF saved, const std::optional<MacRescaledPanelSize>& last, double oldScale,
                                       double newScale);

// The panel grown out of the strip's frame towards the middle of the screen that holds the strip
// (or the nearest one), inside that screen less 8 points.
QRectF panelFrameNearStrip(const QList<QRectF>& screens, const QRectF& stripFrame, QSizeF size);
