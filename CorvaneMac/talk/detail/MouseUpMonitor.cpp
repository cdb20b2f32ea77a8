/*
 * Filters the events of the whole application while the object lives and runs a stored callback on
 * the first left-button release; after that it lets everything pass.
 */
#include "talk/detail/MouseUpMonitor.h"

#include <QCoreApplication>
#include <QMouseEvent>

MouseUpMonitor::MouseUpMonitor(std::function<void()> onRelease) : m_onRelease(std::move(onRelease))
{
    QCoreApplication::instance()->installEventFilter(this);
}

MouseUpMonitor::~MouseUpMonitor()
{
    // At shutdown the application object may already be gone, and then there is nothing to
    // unregister from.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool MouseUpMonitor::eventFilter(QObject*, QEvent* event)
{
    // The type is tested before the cast, because only a mouse event may be read as QMouseEvent.
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton
        || !m_onRelease)
        return false;
    // The report may destroy this monitor: nothing of it is touched afterwards.
    const std::function<void()> report = std::exchange(m_onRelease, {});
    report();
    return false;
}
