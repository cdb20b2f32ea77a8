#include "design/MacGlassTextShadow.h"

#include "design/MacEffectNesting.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPalette.h"
#include "design/MacSoftBlur.h"

#include <QPainter>
#include <QWidget>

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

QRectF MacGlassTextShadow::boundingRectFor(const QRectF& rect) const
{
    const qreal reach = MacSoftBlur::reach(BlurRadius);
    return rect.adjusted(-reach, -reach, reach, reach);
}

void MacGlassTextShadow::draw(QPainter* painter)
{
    const double shadowOpacity = shownOpacity();
    if (shadowOpacity <= 0 && m_contentOpacity >= 1 && !MacEffectNesting::holdsEffects(*m_content)) {
        drawSource(painter);  // the painter is not to be used after this
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    const QTransform transform = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    const qreal outerOpacity = painter->opacity();
    const qreal opacity = outerOpacity * m_contentOpacity;
    if (shadowOpacity > 0) {
        painter->setOpacity(opacity * shadowOpacity);
        painter->drawImage(offset, shadowOf(source));
    }
    painter->setOpacity(opacity);
    painter->drawPixmap(offset, source);
    painter->setOpacity(outerOpacity);
    painter->setWorldTransform(transform);
}

QImage MacGlassTextShadow::shadowOf(const QPixmap& source)
{
    // A repaint of the same text (a hover elsewhere, a fade) costs a comparison, not a blur.
    const QImage pixels = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (m_last.colour == m_colour && m_last.source == pixels)
        return m_last.shadow;
    const QImage shadow = m_last.colour == m_colour ? shadowImage(pixels, m_colour, m_last.source, m_last.shadow)
                                                    : shadowImage(pixels, m_colour);
    m_last = {pixels, m_colour, shadow};
    return shadow;
}

QImage MacGlassTextShadow::shadowImage(const QImage& pixels, const QColor& colour, const QImage& earlier,
                                       const QImage& earlierShadow)
{
    const bool comparable = earlier.size() == pixels.size() && earlier.format() == pixels.format()
        && earlier.devicePixelRatio() == pixels.devicePixelRatio() && earlierShadow.size() == pixels.size();
    const QRect changed = comparable ? changedRect(pixels, earlier) : pixels.rect();
    if (changed.isEmpty())
        return earlierShadow;
    // A shadow pixel depends on the pixels within the blur's reach, and on nothing further; two
    // reaches leave room for the rounding of the blur's boxes.
    const int reach = 2 * int(MacSoftBlur::reach(BlurRadius * pixels.devicePixelRatio()));
    const QRect renewed = changed.adjusted(-reach, -reach, reach, reach) & pixels.rect();
    const QRect read = renewed.adjusted(-reach, -reach, reach, reach) & pixels.rect();
    if (!comparable || read == pixels.rect())
        return shadowImage(pixels, colour);
    QImage part = pixels.copy(read);
    part.setDevicePixelRatio(pixels.devicePixelRatio());
    const QImage partShadow = shadowImage(part, colour);
    QImage shadow = earlierShadow;
    const auto rowBytes = size_t(renewed.width()) * sizeof(QRgb);
    for (int y = renewed.top(); y <= renewed.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(partShadow.constScanLine(y - read.top()));
        std::memcpy(reinterpret_cast<QRgb*>(shadow.scanLine(y)) + renewed.left(), from + (renewed.left() - read.left()),
                    rowBytes);
    }
    return shadow;
}

QRect MacGlassTextShadow::changedRect(const QImage& pixels, const QImage& earlier)
{
    int top = -1;
    int bottom = -1;
    const auto rowBytes = size_t(pixels.width()) * sizeof(QRgb);
    for (int y = 0; y < pixels.height(); ++y) {
        if (std::memcmp(pixels.constScanLine(y), earlier.constScanLine(y), rowBytes) == 0)
            continue;
        top = top < 0 ? y : top;
        bottom = y;
    }
    if (top < 0)
        return {};
    int left = pixels.width();
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* now = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const auto* then = reinterpret_cast<const QRgb*>(earlier.constScanLine(y));
        for (int x = 0; x < left; ++x) {
            if (now[x] != then[x]) {
                left = x;
                break;
            }
        }
        for (int x = pixels.width() - 1; x > right; --x) {
            if (now[x] != then[x]) {
                right = x;
                break;
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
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
