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
// edges lined up, never above the visible frame's top, 8 points from its other edges; without an
// anchor the top-right corner sits 8 points inside the visible frame's. The size shrinks to fit.
QRectF panelFrameBelowStatusItem(const std::optional<QRectF>& anchor, const QRectF& visibleFrame, QSizeF size);

// The panel grown out of the strip's frame towards the middle of the screen that holds the strip
// (or the nearest one), inside that screen less 8 points.
QRectF panelFrameNearStrip(const QList<QRectF>& screens, const QRectF& stripFrame, QSizeF size);
