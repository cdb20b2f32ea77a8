#include "design/MacFieldSurface.h"

#include "design/ControlPainting.h"
#include "design/LayoutMetrics.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSurfaceFill.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

MacFieldSurface* MacFieldSurface::apply(QLineEdit* field, MacFieldLook look)
{
    return new MacFieldSurface(field, look);
}

MacFieldSurface::MacFieldSurface(QLineEdit* field, MacFieldLook look)
    : QObject(field)
    , m_field(field)
    , m_look(look)
{
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->installEventFilter(this);
    MacEnvironment::observe(field, [this] { refresh(); });
}

void MacFieldSurface::refresh()
{
    m_environment = MacControlEnvironment::of(m_field);
    const int horizontal = LayoutMetrics::pixels(m_environment.scaled(m_look.horizontalPadding));
    const int vertical = LayoutMetrics::pixels(m_environment.scaled(m_look.verticalPadding));
    m_field->setTextMargins(horizontal, vertical, horizontal, vertical);
    m_field->setMinimumHeight(int(std::ceil(m_environment.scaled(m_look.minimumHeight))));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, m_environment.colour(MacPalette::ink));
    palette.setColor(QPalette::PlaceholderText, m_environment.colour(MacPalette::inkTertiary));
    m_field->setPalette(palette);
}

bool MacFieldSurface::eventFilter(QObject* watched, QEvent* event)
{
    // The surface goes under the field's own painting, in the same paint event.
    if (watched == m_field && event->type() == QEvent::Paint)
        paintSurface();
    return false;
}

void MacFieldSurface::paintSurface()
{
    QPainter painter(m_field);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = m_field->rect();
    const qreal radius = m_look.cornerRadius;
    if (m_look.opaque)
        ControlPainting::fillRounded(painter, shape, radius, m_environment.colour(MacPalette::surface));
    else
        MacSurfaceFill{m_environment.glass, MacSurfaceRole::control, m_environment.colour(MacPalette::surface)}.paint(
            painter, MacPanelEdgeMask::roundedRect(shape, radius), m_environment.appearance);
    if (m_look.opaque || !m_environment.glass.isGlass())
        ControlPainting::strokeInside(painter, shape, radius, m_environment.colour(MacPalette::separator), 1);
}
