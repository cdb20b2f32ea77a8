#include "shell/MacPanelGeometry.h"

#include "shell/MacScreenFit.h"
#include "shell/YUpRect.h"

#include <algorithm>
#include <cmath>

using namespace yup;

namespace {

constexpr double ScreenInset = 8;
constexpr double BelowStatusItem = 4;

bool isUnitScale(double scale)
{
    return std::abs(scale - 1.0) <= 0.0001;
}

QSizeF scaled(double width, double height, double scale)
{
    if (isUnitScale(scale))
        return QSizeF(width, height);
    return QSizeF(std::round(width * scale), std::round(height * scale));
}

double clampedDimension(double value, double fallback, double minimum, double maximum)
{
    if (!std::isfinite(value))
        value = fallback;
    return std::min(std::max(value, minimum), maximum);
}

double squaredDistance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

QPointF centre(const QRectF& r)
{
    return QPointF(midX(r), midY(r));
}

std::optional<QRectF> nearestScreen(const QList<QRectF>& screens, const QRectF& frame)
{
    std::optional<QRectF> nearest;
    for (const QRectF& screen : screens) {
        if (!nearest || squaredDistance(centre(screen), centre(frame)) < squaredDistance(centre(*nearest), centre(frame)))
            nearest = screen;
    }
    return nearest;
}

double clampedInto(double value, double low, double high)
{
    return std::min(std::max(value, low), std::max(low, high));
}

}  // namespace

QSizeF panelMinSize(double scale)
{
    return scaled(340, 420, scale);
}

QSizeF panelMaxSize(double scale)
{
    const QSizeF size = scaled(820, 1100, scale);
    return QSizeF(std::max(size.width(), 820.0), std::max(size.height(), 1100.0));
}

QSizeF defaultPanelSize(double scale)
{
    return scaled(408, 560, scale);
}

QSizeF clampedPanelSize(double width, double height, double scale)
{
    const QSizeF minimum = panelMinSize(scale);
    const QSizeF maximum = panelMaxSize(scale);
    const QSizeF fallback = defaultPanelSize(scale);
    return QSizeF(clampedDimension(width, fallback.width(), minimum.width(), maximum.width()),
                  clampedDimension(height, fallback.height(), minimum.height(), maximum.height()));
}

QRectF panelFrameBelowStatusItem(const std::optional<QRectF>& anchor, const QRectF& visibleFrame, QSizeF size)
{
    const double right = anchor ? maxX(*anchor) : maxX(visibleFrame) - ScreenInset;
    const double width = std::min(size.width(), std::max(visibleFrame.width() - 2 * ScreenInset, 1.0));
    const double x = std::max(std::min(maxX(visibleFrame) - ScreenInset, right) - width, minX(visibleFrame) + ScreenInset);
    if (anchor && midY(*anchor) < midY(visibleFrame)) {
        const double bottom = std::max(maxY(*anchor) + BelowStatusItem, minY(visibleFrame));
        const double height = std::min(size.height(), std::max(maxY(visibleFrame) - ScreenInset - bottom, 1.0));
        return QRectF(x, bottom, width, height);
    }
    const double top = anchor ? std::min(minY(*anchor) - BelowStatusItem, maxY(visibleFrame))
                              : maxY(visibleFrame) - ScreenInset;
    const double height = std::min(size.height(), std::max(top - minY(visibleFrame) - ScreenInset, 1.0));
    return QRectF(x, top - height, width, height);
}

std::optional<QRectF> placedPanelFrame(const MacPanelPlacement& placement)
{
    if (placement.screens.isEmpty())
        return std::nullopt;
    QList<QRectF> visible;
    for (const MacScreenArea& screen : placement.screens)
        visible.append(screen.visible);
    if (placement.pinnedOrDetached && placement.savedTopLeft)
        return fitFrameToScreens(visible, *placement.savedTopLeft, placement.size);
    QRectF area = placement.screens.first().visible;
    if (placement.anchor) {
        for (const MacScreenArea& screen : placement.screens) {
            if (screen.frame.contains(placement.anchor->center())) {
                area = screen.visible;
                break;
            }
        }
    }
    return panelFrameBelowStatusItem(placement.anchor, area, placement.size);
}

MacRescaledPanelSize rescaledPanelSize(QSizeF saved, const std::optional<MacRescaledPanelSize>& last, double oldScale,
                                       double newScale)
{
    QSizeF exact = last && last->saved == saved ? last->exact : saved;
    if (oldScale > 0 && newScale > 0)
        exact *= newScale / oldScale;
    return {exact, clampedPanelSize(std::round(exact.width()), std::round(exact.height()), newScale)};
}

QRectF panelFrameNearStrip(const QList<QRectF>& screens, const QRectF& stripFrame, QSizeF size)
{
    QList<QRectF> meeting;
    for (const QRectF& screen : screens) {
        if (screen.intersects(stripFrame))
            meeting.append(screen);
    }
    const auto screen = meeting.isEmpty() ? nearestScreen(screens, stripFrame) : bestScreenFrame(meeting, stripFrame);
    if (!screen)
        return QRectF(minX(stripFrame), maxY(stripFrame) - size.height(), size.width(), size.height());
    const QRectF inset = screen->adjusted(ScreenInset, ScreenInset, -ScreenInset, -ScreenInset);
    const QSizeF fitted(std::min(std::max(inset.width(), 1.0), size.width()),
                        std::min(std::max(inset.height(), 1.0), size.height()));
    const double x = midX(stripFrame) > midX(*screen) ? maxX(stripFrame) - fitted.width() : minX(stripFrame);
    const double y = midY(*screen) > midY(stripFrame) ? minY(stripFrame) : maxY(stripFrame) - fitted.height();
    return QRectF(clampedInto(x, minX(inset), maxX(inset) - fitted.width()),
                  clampedInto(y, minY(inset), maxY(inset) - fitted.height()), fitted.width(), fitted.height());
}
