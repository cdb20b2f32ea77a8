#include "home/detail/HeadingParts.h"

#include "design/AccessibleFactory.h"
#include "design/MacControlState.h"
#include "design/MacSymbol.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

HeadingIconRow::HeadingIconRow(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<HeadingIconRow, CombinedAccessible>();
}

HeadingIconDot::HeadingIconDot(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<HeadingIconDot, HiddenAccessible>();
    setFixedSize(int(std::ceil(Side)), int(std::ceil(Side)));
}

void HeadingIconDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    painter.setBrush(withOpacity(environment.colour(MacPalette::inkTertiary), Opacity));
    painter.drawEllipse(QRectF(0, 0, Side, Side));
}

HeadingMutedSymbol::HeadingMutedSymbol(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<HeadingMutedSymbol, HiddenAccessible>();
}

void HeadingMutedSymbol::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void HeadingMutedSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal side = std::min(width(), height());
    painter.drawPixmap(QRectF(0, (height() - side) / 2, side, side),
                       macTintedSymbol(u"speaker.slash"_s, m_colour, side, devicePixelRatioF()), QRectF());
}
