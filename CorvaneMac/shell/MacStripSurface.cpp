/*
 * Holds its content edge to edge in a stacked layout, passes pointer enter and leave events to the
 * hover hook, and cuts the rounded mask anew on each resize, because the outline depends on the
 * size.
 */
#include "shell/MacStripSurface.h"

#include "shell/MacRoundedWindowShape.h"

#include <QStackedLayout>

using namespace Qt::StringLiterals;

MacStripSurface::MacStripSurface(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"strip-surface"_s);
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void MacStripSurface::setContent(QWidget* content)
{
    // Null is ignored and leaves the surface as it was.
    if (content)
        layout()->addWidget(content);
}

void MacStripSurface::enterEvent(QEnterEvent* event)
{
    m_hooks.hover(true);
    QWidget::enterEvent(event);
}

void MacStripSurface::leaveEvent(QEvent* event)
{
    m_hooks.hover(false);
    QWidget::leaveEvent(event);
}

void MacStripSurface::resizeEvent(QResizeEvent* event)
{
    // Clips the painting of everything inside to the rounded rectangle.
    setMask(MacRoundedWindowShape::outline(size(), CornerRadius));
    QWidget::resizeEvent(event);
}
