/*
 * Starts a window move from a left press that lands on the area itself or is left over for its
 * row. Both ways go through moveWindow(), and a press it declines continues as an ordinary event.
 */
#include "shell/MacDragArea.h"

#include <QMouseEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

MacDragArea::MacDragArea(QWidget* row) : QWidget(row)
{
    setObjectName(u"dragArea"_s);
    lower();
    // Presses that the header's children let through reach the row.
    row->installEventFilter(this);
    row->setCursor(Qt::OpenHandCursor);
}

bool MacDragArea::moveWindow(const QMouseEvent& press)
{
    QWindow* handle = window()->windowHandle();
    // The row's event filter stays installed while the area is hidden, so this check is what stops
    // the move then.
    if (press.button() != Qt::LeftButton || !handle || isHidden())
        return false;
    handle->startSystemMove();
    Q_EMIT moveRequested();
    return true;
}

void MacDragArea::mousePressEvent(QMouseEvent* event)
{
    if (!moveWindow(*event))
        QWidget::mousePressEvent(event);
}

bool MacDragArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::MouseButtonPress && moveWindow(*static_cast<QMouseEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool MacDragArea::event(QEvent* event)
{
    // These events follow the area's own shown state within the row, so hiding the whole window
    // leaves the row's cursor alone.
    if (event->type() == QEvent::ShowToParent)
        parentWidget()->setCursor(Qt::OpenHandCursor);
    else if (event->type() == QEvent::HideToParent)
        parentWidget()->unsetCursor();
    return QWidget::event(event);
}
