#include "shell/MacPanelCover.h"

#include <algorithm>
#include <cmath>

namespace {

bool finite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) && std::isfinite(rect.height());
}

}  // namespace

bool windowLeavesPanelUncovered(const StackedWindow& window, const QRectF& panel)
{
    if (window.level == StackedWindow::Level::unreadable)
        return false;
    if (window.level == StackedWindow::Level::pointer)
        return true;
    if (!window.alpha || !(*window.alpha >= 0 && *window.alpha <= 1))
        return false;
    if (*window.alpha == 0)
        return true;
    if (!window.bounds || !finite(*window.bounds))
        return false;
    return !window.bounds->intersects(panel);
}

bool panelUncovered(const QList<StackedWindow>& windowsAbove, const QRectF& panel)
{
    return std::all_of(windowsAbove.begin(), windowsAbove.end(),
                       [&panel](const StackedWindow& window) { return windowLeavesPanelUncovered(window, panel); });
}
