/*
 * Paints the grip's dots on a plate centred in the widget, at the opacity set last. The
 * environment observer refreshes the two colours and the paint event reads them; plateSize serves
 * both the size hint and the painting, so the two agree.
 */
#include "strip/MacGripDots.h"

#include "design/AccessibleFactory.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int Columns = 2;
constexpr int Rows = 3;

QSizeF plateSize()
{
    // Dots, the gaps between them and padding on both sides: two columns give 2 * 2.6 + 2.5 + 8 =
    // 15.7 and three rows 7.8 + 5 + 8 = 20.8, which sizeHint rounds up to 16 by 21.
    const auto across = [](int count) {
        return count * MacGripDots::Dot + (count - 1) * MacGripDots::Spacing + 2 * MacGripDots::Padding;
    };
    return {across(Columns), across(Rows)};
}

}  // namespace

MacGripDots::MacGripDots(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<MacGripDots, HiddenAccessible>();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        const MacControlEnvironment environment = MacControlEnvironment::of(this);
        m_dot = environment.colour(MacPalette::inkTertiary);
        m_plate = withOpacity(environment.colour(MacPalette::canvas), PlateOpacity);
    });
}

void MacGripDots::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QSize MacGripDots::sizeHint() const
{
    const QSizeF plate = plateSize();
    return {int(std::ceil(plate.width())), int(std::ceil(plate.height()))};
}

void MacGripDots::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    const QSizeF size = plateSize();
    const QRectF plate(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setBrush(m_plate);
    painter.drawRoundedRect(plate, PlateRadius, PlateRadius);
    painter.setBrush(m_dot);
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            // The second column starts at 4 + 5.1 = 9.1 and ends at 11.7, leaving the padding of 4
            // before the plate's edge at 15.7.
            const QPointF corner = plate.topLeft() + QPointF(Padding + column * (Dot + Spacing),
                                                             Padding + row * (Dot + Spacing));
            painter.drawEllipse(QRectF(corner, QSizeF(Dot, Dot)));
        }
    }
}
