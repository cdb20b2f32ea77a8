#include "design/MacFieldFrame.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacSurfaceFill.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal BorderWidth = 1;
constexpr qreal FocusedBorderWidth = 1.5;

}  // namespace

MacFieldFrame::MacFieldFrame(qreal cornerRadius, const MacPaletteColour& fill, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_fill(fill)
{
    MacEnvironment::observe(this, [this] { m_environment = MacControlEnvironment::of(this); });
}

void MacFieldFrame::watchFocus(QWidget* field)
{
    if (m_field)
        m_field->removeEventFilter(this);
    m_field = field;
    field->installEventFilter(this);
    setFocused(field->hasFocus());
}

bool MacFieldFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        setFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void MacFieldFrame::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    update();
}

qreal MacFieldFrame::borderWidth() const
{
    return m_focused ? FocusedBorderWidth : BorderWidth;
}

QColor MacFieldFrame::borderColour() const
{
    return m_focused ? m_environment.colour(m_environment.theme.swatches.focus)
                     : m_environment.colour(MacPalette::separator);
}

void MacFieldFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    const MacSurfaceFill fill{m_environment.glass, MacSurfaceRole::control, m_environment.colour(m_fill)};
    fill.paint(painter, shape, m_environment.appearance);
    ControlPainting::strokeInside(painter, rect(), m_cornerRadius, borderColour(), borderWidth());
}
