#include "design/MacGlassTextShadow.h"

#include "design/MacEffectNesting.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPalette.h"
#include "design/MacSoftBlur.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace {

constexpr double FullOpacity = 0.55;
// Glass at least this opaque needs no shadow.
constexpr double OpaqueEnough = 0.4;
constexpr qreal BlurRadius = 1.6;

// The shadow fades out as the glass opacity rises to OpaqueEnough.
double fading(double glassOpacity)
{
    return glassOpacity < OpaqueEnough ? (1 - glassOpacity / OpaqueEnough) * FullOpacity : 0;
}

}  // namespace

double MacGlassTextShadow::opacity(MacGlassLevel level, bool focused)
{
    const std::optional<double> glass = level.glassOpacity();
    if (!glass)
        return 0;
    const double o = *glass;
    const bool unusable = !(o >= 0);
    if (focused)
        return unusable ? FullOpacity : o >= 1 ? 0 : fading(o);
    if (o >= 1)
        return 0;
    // An unfocused window's glass is thinner.
    return fading(unusable ? 0.04 : o * 0.42 + 0.04);
}

MacGlassTextShadow::MacGlassTextShadow(QWidget* content, MacGlassLevel level)
    : m_content(content)
    , m_level(level)
{
}

MacGlassTextShadow* MacGlassTextShadow::apply(QWidget* content, MacGlassLevel level)
{
    if (auto* shown = qobject_cast<MacGlassTextShadow*>(content->graphicsEffect())) {
        shown->setLevel(level);
        return shown;
    }
    auto* shadow = new MacGlassTextShadow(content, level);
    content->setGraphicsEffect(shadow);
    // The shadow watches its content itself, so the watching ends with the shadow.
    content->installEventFilter(shadow);
    shadow->follow();
    return shadow;
}

bool MacGlassTextShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && MacEnvironment::mayChange(*event))
        follow();
    return false;
}

void MacGlassTextShadow::setContentOpacity(qreal opacity)
{
    if (m_contentOpacity == opacity)
        return;
    m_contentOpacity = opacity;
    update();
}

void MacGlassTextShadow::setLevel(MacGlassLevel level)
{
    if (m_level == level)
        return;
    m_level = level;
    update();
}

void MacGlassTextShadow::follow()
{
    m_focused = MacEnvironment::value<MacPanelFocusedKey>(m_content);
    m_colour = MacPalette::surface.resolve(m_content);
    update();
}

qreal MacGlassTextShadow::reach()
{
    return MacSoftBlur::reach(BlurRadius);
}

QRectF MacGlassTextShadow::boundingRectFor(const QRectF& rect) const
{
    const qreal reach = MacGlassTextShadow::reach();
    return rect.adjusted(-reach, -reach, reach, reach);
}

void MacGlassTextShadow::draw(QPainter* painter)
{
    const double shadowOpacity = shownOpacity();
    if (shadowOpacity <= 0 && m_contentOpacity >= 1 && !MacEffectNesting::holdsEffects(*m_content)) {
        // The kept pixels are not kept up to date meanwhile.
        m_last.source = QImage();
        drawSource(painter);  // the painter is not to be used after this
        return;
    }
    const QRect padded = boundingRectFor(m_content->rect()).toAlignedRect();
    const QRect changed = renewSource(*painter, padded);
    const qreal outerOpacity = painter->opacity();
    const qreal opacity = outerOpacity * m_contentOpacity;
    if (shadowOpacity > 0) {
        renewShadowOf(changed);
        painter->setOpacity(opacity * shadowOpacity);
        painter->drawImage(padded.topLeft(), m_last.shadow);
    } else {
        // Not kept up to date while it does not show.
        m_last.shadow = QImage();
    }
    painter->setOpacity(opacity);
    painter->drawImage(padded.topLeft(), m_last.source);
    painter->setOpacity(outerOpacity);
}

QRect MacGlassTextShadow::renewSource(const QPainter& painter, const QRect& padded)
{
    const qreal ratio = painter.device()->devicePixelRatio();
    QImage& source = m_last.source;
    QRegion area = repaintedArea(painter, padded);
    if (source.size() != (QSizeF(padded.size()) * ratio).toSize() || source.devicePixelRatio() != ratio) {
        source = QImage((QSizeF(padded.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        source.setDevicePixelRatio(ratio);
        source.fill(Qt::transparent);
        m_last.shadow = QImage();
        area = padded;
    }
    if (area.isEmpty())
        return {};
    const QRect bounds = area.boundingRect();
    const QRect pixels = QRect((bounds.topLeft() - padded.topLeft()) * ratio, bounds.size() * ratio) & source.rect();
    const QImage before = source.copy(pixels);
    {
        QPainter clearing(&source);
        clearing.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : area)
            clearing.fillRect(rect.translated(-padded.topLeft()), Qt::transparent);
    }
    m_content->render(&source, bounds.topLeft() - padded.topLeft(), area, QWidget::DrawChildren);
    return changedRect(source, before, pixels.topLeft());
}

QRegion MacGlassTextShadow::repaintedArea(const QPainter& painter, const QRect& padded) const
{
    // Qt repaints a window into its backing store with the part it repaints as the device's system
    // clip, in the window's device pixels. Any other paint (a grab, a render through a painter of
    // the caller's) renders the content whole.
    QWidget* const window = m_content->window();
    QBackingStore* const store = window->backingStore();
    const QPoint origin = m_content->mapTo(window, QPoint());
    const QRegion clip = painter.paintEngine()->systemClip();
    const qreal ratio = painter.device()->devicePixelRatio();
    if (!store || painter.device() != store->paintDevice() || clip.isEmpty() || ratio != std::floor(ratio)
        || painter.worldTransform() != QTransform::fromTranslate(origin.x(), origin.y()))
        return padded;
    QRegion area;
    for (const QRect& rect : clip)
        area += QRectF(QPointF(rect.topLeft()) / ratio, QSizeF(rect.size()) / ratio).toAlignedRect().translated(-origin);
    return area & padded;
}

void MacGlassTextShadow::renewShadowOf(const QRect& changed)
{
    if (m_last.shadow.size() != m_last.source.size() || m_last.colour != m_colour) {
        m_last.shadow = shadowImage(m_last.source, m_colour);
        m_last.colour = m_colour;
    } else if (!changed.isEmpty()) {
        renewShadow(m_last.shadow, m_last.source, m_colour, changed);
    }
}

void MacGlassTextShadow::renewShadow(QImage& shadow, const QImage& pixels, const QColor& colour, const QRect& changed)
{
    // A shadow pixel depends on the pixels within the blur's reach, and on nothing further; two
    // reaches leave room for the rounding of the blur's boxes.
    const int reach = 2 * int(MacSoftBlur::reach(BlurRadius * pixels.devicePixelRatio()));
    const QRect renewed = changed.adjusted(-reach, -reach, reach, reach) & pixels.rect();
    const QRect read = renewed.adjusted(-reach, -reach, reach, reach) & pixels.rect();
    if (read == pixels.rect()) {
        shadow = shadowImage(pixels, colour);
        return;
    }
    QImage part = pixels.copy(read);
    part.setDevicePixelRatio(pixels.devicePixelRatio());
    const QImage partShadow = shadowImage(part, colour);
    const auto rowBytes = size_t(renewed.width()) * sizeof(QRgb);
    for (int y = renewed.top(); y <= renewed.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(partShadow.constScanLine(y - read.top()));
        std::memcpy(reinterpret_cast<QRgb*>(shadow.scanLine(y)) + renewed.left(), from + (renewed.left() - read.left()),
                    rowBytes);
    }
}

QRect MacGlassTextShadow::changedRect(const QImage& pixels, const QImage& earlier, QPoint at)
{
    const auto row = [&](const QImage& image, int y, int x0) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(y)) + x0;
    };
    const int width = earlier.width();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < earlier.height(); ++y) {
        if (std::memcmp(row(pixels, at.y() + y, at.x()), row(earlier, y, 0), size_t(width) * sizeof(QRgb)) == 0)
            continue;
        top = top < 0 ? y : top;
        bottom = y;
    }
    if (top < 0)
        return {};
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const QRgb* now = row(pixels, at.y() + y, at.x());
        const QRgb* then = row(earlier, y, 0);
        for (int x = 0; x < left; ++x) {
            if (now[x] != then[x]) {
                left = x;
                break;
            }
        }
        for (int x = width - 1; x > right; --x) {
            if (now[x] != then[x]) {
                right = x;
                break;
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom)).translated(at);
}

QImage MacGlassTextShadow::shadowImage(const QImage& pixels, const QColor& colour)
{
    QImage shadow = pixels;
    {
        QPainter colouring(&shadow);
        colouring.setCompositionMode(QPainter::CompositionMode_SourceIn);
        colouring.fillRect(shadow.rect(), colour);
    }
    MacSoftBlur::blur(shadow, BlurRadius * pixels.devicePixelRatio());
    return shadow;
}
