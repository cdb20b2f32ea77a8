/*
 * Fits an image into a zoomable box and scrolls it. Zoom changes and resizes both end in place(),
 * which sizes the content widget, hands it the image's rectangle and restores the scroll position.
 * The content paints from a pixmap scaled for that rectangle and screen, and rescales only when
 * one of them changes. It also tells clicks on the image from those beside it, and emits them as
 * the area's signals.
 */
#include "contentviews/detail/LightboxImageArea.h"

#include "design/MacEnvironment.h"
#include "design/MacScrollBarStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

// Zooms this close to 1 count as fitted: no scroll bars.
constexpr double FittedZoom = 1.01;

// The fraction of the content that the middle of the view shows along one bar.
double middleOf(const QScrollBar* bar)
{
    // Range plus page step is the whole content length: with maximum 300, page step 100 and value
    // 150, the middle is at (150 + 50) / 400 = 0.5.
    const double length = bar->maximum() - bar->minimum() + bar->pageStep();
    return length > 0 ? (bar->value() + bar->pageStep() / 2.0) / length : 0.5;
}

void showMiddle(QScrollBar* bar, double fraction)
{
    // The inverse of middleOf(): fraction 0.5 of length 400 with page step 100 gives value 150;
    // the bar clamps results outside its range.
    const double length = bar->maximum() - bar->minimum() + bar->pageStep();
    bar->setValue(int(std::round(fraction * length - bar->pageStep() / 2.0)));
}

}  // namespace

LightboxImageContent::LightboxImageContent(const QImage& image, LightboxImageArea* area)
    : QWidget(area)
    , m_area(area)
    , m_image(image)
{
}

void LightboxImageContent::setImageRect(const QRectF& rect)
{
    if (rect == m_imageRect)
        return;
    m_imageRect = rect;
    m_shown = QPixmap();
    update();
}

void LightboxImageContent::paintEvent(QPaintEvent*)
{
    if (m_image.isNull() || m_imageRect.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    if (m_shown.isNull() || m_shown.devicePixelRatio() != ratio) {
        // Scaled to device pixels: a 200 × 100 rectangle at ratio 2 makes a 400 × 200 pixmap,
        // which the ratio set below maps back to points.
        m_shown = QPixmap::fromImage(m_image.scaled((m_imageRect.size() * ratio).toSize(), Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation));
        m_shown.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(m_imageRect, m_shown, QRectF());
}

void LightboxImageContent::mousePressEvent(QMouseEvent* event)
{
    m_pressedOnBackdrop = event->button() == Qt::LeftButton && !m_imageRect.contains(event->position());
    event->accept();
}

void LightboxImageContent::mouseReleaseEvent(QMouseEvent* event)
{
    // Press and release must both fall beside the image, so a drag that starts or ends on it is no
    // backdrop click.
    const bool backdrop = m_pressedOnBackdrop && !m_imageRect.contains(event->position());
    m_pressedOnBackdrop = false;
    event->accept();
    if (backdrop && event->button() == Qt::LeftButton)
        Q_EMIT m_area->backdropClicked();
}

void LightboxImageContent::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && m_imageRect.contains(event->position()))
        Q_EMIT m_area->imageDoubleClicked();
}

LightboxImageArea::LightboxImageArea(const QImage& image, QWidget* parent)
    : QScrollArea(parent)
    , m_imageSize(image.size())
    , m_content(new LightboxImageContent(image, this))
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setWidget(m_content);
    // The backdrop shows through both (setWidget fills the content).
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The backdrop is dark whatever the scheme.
    MacEnvironment::write<MacScrollBarInkKey>(this, QColor(Qt::white));
    place();
}

void LightboxImageArea::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    place();
}

QSizeF LightboxImageArea::boxSize() const
{
    // Taken from the area's own size, not the viewport's, so bars that appear do not change the
    // box. A width of 424 at zoom 2 gives 800.
    return {std::max(width() - 2.0 * Padding, MinimumBox) * m_zoom,
            std::max(height() - 2.0 * Padding, MinimumBox) * m_zoom};
}

bool LightboxImageArea::showsScrollIndicators() const
{
    return m_zoom > FittedZoom;
}

void LightboxImageArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    place();
}

void LightboxImageArea::place()
{
    // Read before the policies and the content size change, as both can move the bars.
    const double middleX = middleOf(horizontalScrollBar());
    const double middleY = middleOf(verticalScrollBar());
    const Qt::ScrollBarPolicy bars = showsScrollIndicators() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(bars);
    setVerticalScrollBarPolicy(bars);
    const QSizeF box = boxSize();
    // An empty image leaves an invalid size, so its rectangle is empty and paintEvent() draws
    // nothing.
    const QSizeF fitted = m_imageSize.isEmpty() ? QSizeF() : QSizeF(m_imageSize).scaled(box, Qt::KeepAspectRatio);
    m_content->setFixedSize(QSizeF(box.width() + 2 * Padding, box.height() + 2 * Padding).toSize());
    m_content->setImageRect(QRectF(Padding + (box.width() - fitted.width()) / 2,
                                   Padding + (box.height() - fitted.height()) / 2, fitted.width(), fitted.height()));
    showMiddle(horizontalScrollBar(), middleX);
    showMiddle(verticalScrollBar(), middleY);
}
