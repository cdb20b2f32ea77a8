#pragma once

#include <QList>
#include <QRect>
#include <QRectF>

#include <optional>

class QWindow;

// One on-screen window of the X11 stacking order, as far as it could be read. Nothing here is
// trusted: a field that could not be read stays empty.
struct StackedWindow {
    // Tooltips and drag icons follow the pointer and hide nothing for long.
    enum class Level { unreadable, normal, pointer };

    Level level = Level::unreadable;
    // 0 transparent to 1 opaque; a window without an opacity hint is opaque.
    std::optional<double> alpha;
    // In root-window pixels.
    std::optional<QRectF> bounds;
};

// Reads the window manager's stacking list (_NET_CLIENT_LIST_STACKING). Off X11 nothing can be read.
namespace X11Stacking {

// The viewable, not hidden client windows stacked above `window`, lowest first; none when the list
// cannot be read or does not hold the window.
std::optional<QList<StackedWindow>> windowsAbove(const QWindow& window);

// The window's rectangle in root-window pixels; none when it cannot be read.
std::optional<QRect> rootGeometry(const QWindow& window);

}  // namespace X11Stacking
