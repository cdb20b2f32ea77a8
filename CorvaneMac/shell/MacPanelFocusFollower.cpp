#include "shell/MacPanelFocusFollower.h"

#include "shell/MacPanelState.h"

#include <QAccessible>
#include <QWidget>

MacPanelFocusFollower::MacPanelFocusFollower(QObject* parent)
    : QObject(parent)
{
}

MacPanelState* MacPanelFocusFollower::panel() const
{
    return m_panel;
}

void MacPanelFocusFollower::follow(MacPanelState* panel)
{
    if (m_panel == panel)
        return;
    if (m_panel)
        disconnect(m_panel, nullptr, this, nullptr);
    m_panel = panel;
    if (m_panel)
        connect(m_panel, &MacPanelState::focusIDChanged, this, &MacPanelFocusFollower::requested);
    Q_EMIT requested();
}

bool MacPanelFocusFollower::asksFor(const QString& identifier) const
{
    return m_panel && m_panel->focusID() == identifier;
}

void MacPanelFocusFollower::giveFocus(QWidget* view)
{
    view->setFocus(Qt::OtherFocusReason);
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(view, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}
