#include "design/MacGlassTextShadow.h"

#include "design/MacEffectNesting.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPalette.h"
#include "design/MacSoftBlur.h"

#include <QPainter>
#include <QWidget>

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
    const QImage shadow = shadowImage(pixels, m_colour);
    m_last = {pixels, m_colour, shadow};
    return shadow;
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
