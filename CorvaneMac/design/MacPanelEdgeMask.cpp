#include "design/MacPanelEdgeMask.h"

#include "design/MacSoftBlur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace MacPanelEdgeMask {

namespace {

constexpr qreal Inset = 2;
constexpr qreal BlurRadius = 2;
constexpr qreal CapPadding = 6;
constexpr qreal ImageScale = 2;

}  // namespace

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal fitted = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, fitted, fitted);
    return path;
}

void paint(QPainter& painter, const QRectF& rect, qreal radius)
{
    const QRectF inset = rect.adjusted(Inset, Inset, -Inset, -Inset);
    if (inset.isEmpty())
        return;
    MacSoftBlur::drawBlurred(painter, inset, BlurRadius,
                             [&](QPainter& layer) { layer.fillPath(roundedRect(inset, radius), Qt::white); });
}

std::optional<Image> maskImage(qreal radius)
{
    if (!std::isfinite(radius))
        return std::nullopt;
    const int capInset = int(std::ceil(CapPadding + std::max<qreal>(radius, 0)));
    const int side = 2 * capInset + 1;
    QImage image(QSize(side, side) * ImageScale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(ImageScale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint(painter, QRectF(0, 0, side, side), radius);
    }
    return Image{image, capInset};
}

void drawNinePart(QPainter& painter, const QRectF& target, const Image& image)
{
    const qreal cap = image.capInset;
    const qreal scale = image.image.devicePixelRatio();
    // Columns and rows of the source (in points) and of the target: cap, the stretched middle, cap.
    const std::array<std::pair<qreal, qreal>, 3> source{{{0, cap}, {cap, 1}, {cap + 1, cap}}};
    const qreal middleWidth = std::max<qreal>(target.width() - 2 * cap, 0);
    const qreal middleHeight = std::max<qreal>(target.height() - 2 * cap, 0);
    const std::array<std::pair<qreal, qreal>, 3> columns{
        {{target.left(), cap}, {target.left() + cap, middleWidth}, {target.right() - cap, cap}}};
    const std::array<std::pair<qreal, qreal>, 3> rows{
        {{target.top(), cap}, {target.top() + cap, middleHeight}, {target.bottom() - cap, cap}}};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            const QRectF from(source[column].first * scale, source[row].first * scale,
                              source[column].second * scale, source[row].second * scale);
            const QRectF to(columns[column].first, rows[row].first, columns[column].second, rows[row].second);
            if (!to.isEmpty())
                painter.drawImage(to, image.image, from);
        }
    }
}

}  // namespace MacPanelEdgeMask
