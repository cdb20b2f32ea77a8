#include "shell/MacScreenFit.h"

#include "shell/YUpRect.h"

#include <algorithm>

namespace {

constexpr double ScreenInset = 8;
const QSizeF CornerProbe(300, 56);

QRectF hungFrom(QPointF topLeft, QSizeF size)
{
    return QRectF(topLeft.x(), topLeft.y() - size.height(), size.width(), size.height());
}

double score(const QRectF& screen, const QRectF& rect)
{
    if (!screen.intersects(rect))
        return 0;
    const QRectF overlap = screen.intersected(rect);
    return overlap.width() * overlap.height() + 1;
}

}  // namespace

std::optional<QRectF> bestScreenFrame(const QList<QRectF>& screens, const QRectF& rect)
{
    if (screens.isEmpty())
        return std::nullopt;
    QRectF best = screens.first();
    double bestScore = score(best, rect);
    for (qsizetype index = 1; index < screens.size(); ++index) {
        const double candidate = score(screens[index], rect);
        if (candidate > bestScore) {
            best = screens[index];
            bestScore = candidate;
        }
    }
    return best;
}

QRectF clampFrameToScreens(const QList<QRectF>& screens, QPointF topLeft, QSizeF size)
{
    const QRectF frame = hungFrom(topLeft, size);
    const auto screen = bestScreenFrame(screens, frame);
    if (!screen)
        return frame;
    const QRectF inset = screen->adjusted(ScreenInset, ScreenInset, -ScreenInset, -ScreenInset);
    using namespace yup;
    const double x = std::min(std::max(minX(frame), minX(inset)), std::max(minX(inset), maxX(inset) - size.width()));
    const double y = std::min(std::max(minY(frame), minY(inset)), std::max(minY(inset), maxY(inset) - size.height()));
    return QRectF(x, y, size.width(), size.height());
}

QRectF fitFrameToScreens(const QList<QRectF>& screens, QPointF topLeft, QSizeF size)
{
    const auto screen = bestScreenFrame(screens, hungFrom(topLeft, CornerProbe));
    if (!screen)
        return hungFrom(topLeft, size);
    const QSizeF shrunk(std::min(size.width(), std::max(screen->width() - 2 * ScreenInset, 1.0)),
                        std::min(size.height(), std::max(screen->height() - 2 * ScreenInset, 1.0)));
    return clampFrameToScreens({*screen}, topLeft, shrunk);
}
