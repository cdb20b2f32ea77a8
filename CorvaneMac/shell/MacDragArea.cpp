#include "shell/MacDragArea.h"

#include <QMouseEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

MacDragArea::MacDragArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"dragArea"_s);
    setCursor(Qt::OpenHandCursor);
}

void MacDragArea::mousePressEvent(QMouseEvent* event)
{
    QWindow* handle = window()->windowHandle();
    if (event->button() != Qt::LeftButton || !handle) {
        QWidget::mousePressEvent(event);
        return;
    }
    handle->startSystemMove();
}
