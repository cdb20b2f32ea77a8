#include "design/MacProgressGlyph.h"

#include "design/MacEnvironmentKeys.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int Side = 16;
constexpr int Spokes = 8;
constexpr int TurnMilliseconds = 800;
constexpr qreal DotDiameter = 3;
constexpr qreal DotGap = 2.5;

}  // namespace

MacProgressGlyph::MacProgressGlyph(QWidget* parent)
    : QWidget(parent)
{
    m_spin.setStartValue(0);
    m_spin.setEndValue(Spokes);
    m_spin.setDuration(TurnMilliseconds);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    MacEnvironment::observe(this, [this] {
        m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
        m_colour = MacPalette::inkSecondary.resolve(this);
        spinWhileShown();
    });
}

QSize MacProgressGlyph::sizeHint() const
{
    return {Side, Side};
}

void MacProgressGlyph::spinWhileShown()
{
    if (isVisible() && !m_lowResource) {
        if (!isSpinning())
            m_spin.start();
    } else {
        m_spin.stop();
    }
}

void MacProgressGlyph::showEvent(QShowEvent*)
{
    spinWhileShown();
}

void MacProgressGlyph::hideEvent(QHideEvent*)
{
    spinWhileShown();
}

void MacProgressGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    if (m_lowResource)
        paintEllipsis(painter);
    else
        paintSpinner(painter);
}

void MacProgressGlyph::paintEllipsis(QPainter& painter) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    for (const int position : {-1, 0, 1}) {
        const QPointF centre(position * (DotDiameter + DotGap), 0);
        painter.drawEllipse(centre, DotDiameter / 2, DotDiameter / 2);
    }
}

void MacProgressGlyph::paintSpinner(QPainter& painter) const
{
    const int lead = m_spin.currentValue().toInt() % Spokes;
    const qreal outer = std::min(width(), height()) / 2.0;
    QPen pen(m_colour, outer / 4, Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < Spokes; ++spoke) {
        // The lead spoke is darkest; the ones behind it fade.
        const int behind = (lead - spoke + Spokes) % Spokes;
        pen.setColor(withOpacity(m_colour, 1.0 - behind * 0.8 / Spokes));
        painter.setPen(pen);
        const qreal angle = spoke * 2 * M_PI / Spokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * outer * 0.45, direction * outer * 0.85);
    }
}
