#include "design/MacSymbolGlyph.h"

#include "design/AccessibleFactory.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

MacSymbolGlyph::MacSymbolGlyph(const QString& symbol, Look look, const MacPaletteColour& colour, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_look(look)
    , m_colour(colour)
{
    registerAccessibleInterface<MacSymbolGlyph, HiddenAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    MacEnvironment::observe(this, [this] { refresh(); });
}

void MacSymbolGlyph::refresh()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    const auto scaled = [&](qreal points) { return m_look.scaled ? environment.scaled(points) : points; };
    m_side = QFontMetricsF(macFont(scaled(m_look.points), m_look.weight)).ascent();
    m_frameWidth = m_look.frameWidth > 0 ? scaled(m_look.frameWidth) : m_side;
    m_image = macTintedSymbol(m_symbol, environment.colour(m_colour), m_side, devicePixelRatioF());
    updateGeometry();
}

QSize MacSymbolGlyph::sizeHint() const
{
    return {int(std::ceil(m_frameWidth)), int(std::ceil(m_side))};
}

void MacSymbolGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(QRectF(rect()).center() - QPointF(m_side / 2, m_side / 2), QSizeF(m_side, m_side));
    painter.drawPixmap(target, m_image, QRectF());
}
