/*
 * Tracks whether the pointer is over the button and tells subclasses through hoverChanged() when
 * that changes. Entering, leaving and disabling all pass through setHovering(), which drops
 * repeats.
 */
#include "attentionviews/detail/HoverButton.h"

#include "design/AccessibleFactory.h"
#include "design/ButtonAccessible.h"

#include <QChildEvent>
#include <QEnterEvent>

HoverButton::HoverButton(QWidget* parent)
    : QAbstractButton(parent)
{
    registerAccessibleInterface<HoverButton, ButtonAccessible>();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void HoverButton::childEvent(QChildEvent* event)
{
    // Every child lets the press reach the button.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QAbstractButton::childEvent(event);
}

void HoverButton::changeEvent(QEvent* event)
{
    // A button disabled under the pointer would otherwise keep its hover look.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovering(false);
    QAbstractButton::changeEvent(event);
}

void HoverButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    // Stored before the call, because overrides such as AnswerRow's read isHovering() while they
    // refresh.
    m_hovering = hovering;
    hoverChanged();
    update();
}
