#include "panelroot/detail/PanelRegions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

PanelRegions::PanelRegions(QWidget& root, Collect collect, Report report)
    : QObject(&root)
    , m_root(root)
    , m_collect(std::move(collect))
    , m_report(std::move(report))
{
}

void PanelRegions::setWatching(bool watching)
{
    // Marks and geometry of views anywhere below the root arrive as their own events.
    if (watching)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

void PanelRegions::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &PanelRegions::collectNow);
}

bool PanelRegions::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::DynamicPropertyChange:
        if (watched->isWidgetType() && m_root.isAncestorOf(static_cast<QWidget*>(watched)))
            schedule();
        break;
    default:
        break;
    }
    return false;
}

void PanelRegions::collectNow()
{
    m_scheduled = false;
    QList<QRectF> regions = m_collect();
    if (regions == m_reported)
        return;
    m_reported = std::move(regions);
    m_report(m_reported);
}
