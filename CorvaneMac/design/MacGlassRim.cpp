#include "design/MacGlassRim.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacPanelEdgeMask.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal LineWidth = 1;
constexpr qreal SpecularInset = 1;
// The specular line fades out by this fraction of the height.
constexpr qreal SpecularReach = 0.22;
constexpr qreal ContrastInkOpacity = 0.6;

}  // namespace

MacGlassRim::MacGlassRim(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        m_tokens = MacGlassTokens::resolve(this);
        m_level = MacEnvironment::value<MacGlassKey>(this);
        m_appearance = MacDrawingAppearance::of(this);
        m_layer.forget();
    });
}

void MacGlassRim::setCornerRadius(qreal radius)
{
    if (m_cornerRadius == radius)
        return;
    m_cornerRadius = radius;
    m_layer.forget();
    update();
}

void MacGlassRim::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, const MacGlassTokens& tokens,
                        MacGlassLevel level, MacDrawingAppearance appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (level.isGlass()) {
        QLinearGradient fade(QPointF(rect.center().x(), rect.top()),
                             QPointF(rect.center().x(), rect.top() + rect.height() * SpecularReach));
        fade.setColorAt(0, withOpacity(Qt::white, tokens.specularOpacity));
        fade.setColorAt(1, withOpacity(Qt::white, 0));
        painter.setPen(QPen(QBrush(fade), LineWidth));
        const QRectF specular = rect.adjusted(SpecularInset, SpecularInset, -SpecularInset, -SpecularInset);
        painter.drawPath(MacPanelEdgeMask::roundedRect(specular, cornerRadius - SpecularInset));
    }
    const QColor hairline = appearance.increasedContrast
        ? withOpacity(MacPalette::ink.resolve(appearance), ContrastInkOpacity)
        : withOpacity(QColor(tokens.hairlineInk), tokens.hairlineOpacity);
    painter.setPen(QPen(hairline, LineWidth));
    const qreal half = LineWidth / 2;
    painter.drawPath(MacPanelEdgeMask::roundedRect(rect.adjusted(half, half, -half, -half), cornerRadius - half));
    painter.restore();
}

void MacGlassRim::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_layer.paint(painter, event->region(), size(), devicePixelRatioF(),
                  [this](QPainter& layer) { paint(layer, rect(), m_cornerRadius, m_tokens, m_level, m_appearance); });
}
