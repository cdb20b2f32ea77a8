/*
 * Renders what the effect covers to an image, multiplies its alpha by a gradient at each faded
 * edge and draws the result; with no fade it draws the source directly.
 */
#include "speaker/detail/CaptionEdgeFade.h"

#include <QLinearGradient>
#include <QPainter>

void CaptionEdgeFade::setFades(qreal top, qreal bottom)
{
    if (top == m_top && bottom == m_bottom)
        return;
    m_top = top;
    m_bottom = bottom;
    update();
}

void CaptionEdgeFade::draw(QPainter* painter)
{
    if (m_top <= 0 && m_bottom <= 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Logical size, because a painter on an image with a device pixel ratio works in logical
    // units.
    const qreal width = image.width() / image.devicePixelRatio();
    const qreal height = image.height() / image.devicePixelRatio();
    {
        QPainter mask(&image);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        if (m_top > 0) {
            // DestinationIn scales the image by the gradient's alpha alone and ignores its colour:
            // with a top of 20, a row 5 down keeps a quarter of its opacity.
            QLinearGradient fade(0, 0, 0, m_top);
            fade.setColorAt(0, Qt::transparent);
            fade.setColorAt(1, Qt::black);
            mask.fillRect(QRectF(0, 0, width, m_top), fade);
        }
        if (m_bottom > 0) {
            QLinearGradient fade(0, height - m_bottom, 0, height);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            mask.fillRect(QRectF(0, height - m_bottom, width, m_bottom), fade);
        }
    }
    painter->drawImage(offset, image);
}
