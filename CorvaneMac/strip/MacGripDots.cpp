#include "strip/MacGripDots.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelEdgeMask.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

MacGripDots::MacGripDots(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<MacGripDots, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        update();
    });
}

void MacGripDots::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QSizeF MacGripDots::cardSize()
{
    return {2 * DotSide + Spacing + 2 * Padding, 3 * DotSide + 2 * Spacing + 2 * Padding};
}

QSize MacGripDots::sizeHint() const
{
    const QSizeF card = cardSize();
    return {int(std::ceil(card.width())), int(std::ceil(card.height()))};
}

void MacGripDots::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QRectF card(QPointF(), cardSize());
    card.moveCenter(QRectF(rect()).center());
    // The card colour of the design, under the faint ink of the dots.
    painter.fillPath(MacPanelEdgeMask::roundedRect(card, CornerRadius),
                     withOpacity(m_environment.colour(MacPalette::canvas), CardOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_environment.colour(MacPalette::inkTertiary));
    const QPointF origin = card.topLeft() + QPointF(Padding, Padding);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            const QPointF corner = origin + QPointF(column, row) * (DotSide + Spacing);
            painter.drawEllipse(QRectF(corner, QSizeF(DotSide, DotSide)));
        }
    }
}
