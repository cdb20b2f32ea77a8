#include "design/MacCachedLayer.h"

#include <QPainter>

#include <algorithm>

void MacCachedLayer::paint(QPainter& painter, const QRegion& area, QSize size, qreal ratio, const Draw& draw)
{
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_image.size() != pixels || m_image.devicePixelRatio() != ratio) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (m_image.isNull())
            return;
        m_image.setDevicePixelRatio(ratio);
        m_image.fill(Qt::transparent);
        QPainter layer(&m_image);
        draw(layer);
    }
    blit(painter, area, m_image);
}

void MacCachedLayer::blit(QPainter& painter, const QRegion& area, const QImage& image)
{
    const int rows = std::max(1, int(SliceRows / image.devicePixelRatio()));
    painter.save();
    for (const QRect& rect : area) {
        for (int y = rect.top(); y <= rect.bottom(); y += rows) {
            painter.setClipRect(QRect(rect.left(), y, rect.width(), std::min(rows, rect.bottom() + 1 - y)));
            painter.drawImage(QPointF(), image);
        }
    }
    painter.restore();
}
