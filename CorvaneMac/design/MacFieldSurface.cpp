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

namespace {

constexpr qreal HorizontalPadding = 9;
constexpr qreal VerticalPadding = 7;
constexpr qreal MinimumHeight = 34;
constexpr qreal CornerRadius = 8;

}  // namespace

MacFieldSurface* MacFieldSurface::apply(QLineEdit* field)
{
    return new MacFieldSurface(field);
}

MacFieldSurface::MacFieldSurface(QLineEdit* field)
    : QObject(field)
    , m_field(field)
{
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->installEventFilter(this);
    MacEnvironment::observe(field, [this] { refresh(); });
}

void MacFieldSurface::refresh()
{
    m_environment = MacControlEnvironment::of(m_field);
    const int horizontal = LayoutMetrics::pixels(m_environment.scaled(HorizontalPadding));
    const int vertical = LayoutMetrics::pixels(m_environment.scaled(VerticalPadding));
    m_field->setTextMargins(horizontal, vertical, horizontal, vertical);
    m_field->setMinimumHeight(int(std::ceil(m_environment.scaled(MinimumHeight))));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, m_environment.colour(MacPalette::ink));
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
    MacSurfaceFill{m_environment.glass, MacSurfaceRole::control, m_environment.colour(MacPalette::surface)}.paint(
        painter, MacPanelEdgeMask::roundedRect(shape, CornerRadius), m_environment.appearance);
    if (!m_environment.glass.isGlass())
        ControlPainting::strokeInside(painter, shape, CornerRadius, m_environment.colour(MacPalette::separator), 1);
}
