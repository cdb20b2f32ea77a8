#include "speaker/detail/PerimeterLightBeneath.h"

#include "design/MacCachedLayer.h"

#include <QBackingStore>
#include <QGraphicsEffect>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstring>

namespace {

QImage* backingImage(const QWidget& window)
{
    QBackingStore* const store = window.backingStore();
    QPaintDevice* const device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

// What widgets stacked above the light cover of it, their graphics effects' reach included.
QRegion coveredAbove(const QWidget& light)
{
    QRegion covered;
    for (const QWidget* widget = &light; !widget->isWindow(); widget = widget->parentWidget()) {
        const QWidget* parent = widget->parentWidget();
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings[i]);
            if (!above || above->isWindow() || !above->isVisible())
                continue;
            // A masked widget draws only inside its mask: an overlay that takes the points at the
            // surface's edges covers those and nothing else.
            QRegion reach = above->mask().isEmpty() ? QRegion(above->rect()) : above->mask();
            if (const QGraphicsEffect* effect = above->graphicsEffect())
                reach = effect->boundingRectFor(QRectF(reach.boundingRect())).toAlignedRect();
            covered += reach.translated(light.mapFrom(parent, above->pos()));
        }
    }
    return covered;
}

// Copies `area` (the light's coordinates, at `ratio` device pixels a point) from one image to the
// other, the light's top left lying at `fromAt` in the one and at `toAt` in the other (device
// pixels): between the window's backing store and the kept pixels, as they are, with no painter.
void copyArea(const QImage& from, QPoint fromAt, QImage& to, QPoint toAt, const QRegion& area, qreal ratio)
{
    const int bytes = from.depth() / 8;
    for (const QRect& rect : area) {
        const QRect pixels(rect.topLeft() * ratio, rect.size() * ratio);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            std::memcpy(to.scanLine(toAt.y() + y) + qsizetype(toAt.x() + pixels.left()) * bytes,
                        from.constScanLine(fromAt.y() + y) + qsizetype(fromAt.x() + pixels.left()) * bytes,
                        size_t(pixels.width()) * bytes);
        }
    }
}

}  // namespace

void PerimeterLightBeneath::keep(const QWidget& light, const QPainter& painter, const QRegion& area)
{
    const QWidget* window = light.window();
    const QImage* store = backingImage(*window);
    const qreal ratio = store ? store->devicePixelRatio() : 1;
    const QPoint origin = light.mapTo(window, QPoint());
    const QRect device(origin * ratio, light.size() * ratio);
    if (!store || painter.paintEngine()->paintDevice() != store || ratio != std::floor(ratio) || store->depth() % 8
        || painter.deviceTransform().mapRect(QRectF(light.rect())) != QRectF(device)) {
        forget();
        return;
    }
    if (m_pixels.size() != device.size() || m_pixels.format() != store->format()
        || m_pixels.devicePixelRatio() != ratio || origin != m_origin) {
        m_pixels = QImage(device.size(), store->format());
        m_pixels.setDevicePixelRatio(ratio);
        m_kept = QRegion();
        m_origin = origin;
    }
    const QRegion inside = area & light.rect() & QRect(-origin, window->size());
    copyArea(*store, device.topLeft(), m_pixels, QPoint(), inside, ratio);
    m_kept += inside;
}

void PerimeterLightBeneath::forget()
{
    m_pixels = QImage();
    m_kept = QRegion();
}

QRegion PerimeterLightBeneath::drawOver(QWidget& light, const QRegion& area, const QImage& image)
{
    QWidget* window = light.window();
    QBackingStore* store = window->backingStore();
    QWindow* handle = window->windowHandle();
    const QPoint origin = light.mapTo(window, QPoint());
    if (!store || !handle || !handle->isExposed() || !light.isVisible() || origin != m_origin)
        return area;
    const QRegion direct = (area & m_kept & light.visibleRegion()) - coveredAbove(light);
    if (direct.isEmpty())
        return area;
    const QRegion inWindow = direct.translated(origin);
    store->beginPaint(inWindow);
    QImage* device = backingImage(*window);
    if (!device || device->format() != m_pixels.format() || device->devicePixelRatio() != m_pixels.devicePixelRatio()) {
        // The backing store may have cleared the area already: Qt repaints all of it.
        store->endPaint();
        forget();
        return area;
    }
    const qreal ratio = m_pixels.devicePixelRatio();
    copyArea(m_pixels, QPoint(), *device, origin * ratio, direct, ratio);
    if (!image.isNull()) {
        QPainter painter(device);
        painter.translate(origin);
        MacCachedLayer::blit(painter, direct, image);
    }
    store->endPaint();
    store->flush(inWindow, handle);
    return area - direct;
}
