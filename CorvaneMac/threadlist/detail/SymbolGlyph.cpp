/*
 * Draws one tinted symbol as a centred square and asks for a square size to match. The environment
 * observer resolves the palette colour and the UI scale into cached values, which sizeHint and
 * paintEvent then read.
 */
#include "threadlist/detail/SymbolGlyph.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacSymbol.h"
#include "design/MacUIScale.h"

#include <QPainter>

#include <cmath>

SymbolGlyph::SymbolGlyph(const QString& name, qreal points, const MacPaletteColour& colour, bool scaled,
                         QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_points(points)
    , m_colour(colour)
    , m_scaled(scaled)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] {
        m_ink = m_colour.resolve(this);
        m_scale = MacEnvironment::value<MacUIScaleKey>(this);
        updateGeometry();
    });
}

void SymbolGlyph::setSymbol(const QString& name, qreal points)
{
    if (m_name == name && m_points == points)
        return;
    m_name = name;
    m_points = points;
    updateGeometry();
    update();
}

QSize SymbolGlyph::sizeHint() const
{
    // Rounded up to whole units, so an unscaled 11.5 asks for 12 by 12.
    const int side = int(std::ceil(m_scaled ? scaledSize(m_points, m_scale) : m_points));
    return {side, side};
}

void SymbolGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The largest square that fits, centred: in a widget 20 by 12 the side is 12 and the symbol
    // starts at x = 4.
    const qreal side = std::min(width(), height());
    painter.drawPixmap(QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                       macTintedSymbol(m_name, m_ink, side, devicePixelRatioF()), QRectF());
}
