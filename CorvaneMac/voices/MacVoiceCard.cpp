/*
 * Paints a rounded surface with a rim behind whatever is added to its zero-margin column.
 */
#include "voices/MacVoiceCard.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSurfaceFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

MacVoiceCard::MacVoiceCard(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Keeps a copy of the environment for paintEvent(), which takes its glass setting, colours and
    // appearance from it.
    MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
}

void MacVoiceCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    // The card colour is the palette's "canvas"; the rim its separator.
    const MacSurfaceFill fill{m_environment.glass, MacSurfaceRole::card, m_environment.colour(MacPalette::canvas)};
    // The fill comes first; painted later, it would cover the rim.
    fill.paint(painter, MacPanelEdgeMask::roundedRect(shape, CornerRadius), m_environment.appearance);
    ControlPainting::strokeInside(painter, shape, CornerRadius, m_environment.colour(MacPalette::separator), 1);
}
