#include "shell/MacRoundedWindowShape.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "platform/BoundingShape.h"
#include "platform/CompositingWatcher.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

MacRoundedWindowShape::MacRoundedWindowShape(QWidget& window, qreal radius, CompositingWatcher& compositing,
                                             BoundingShape& shape)
    : QObject(&window), m_window(window), m_radius(radius), m_compositing(compositing), m_shape(shape)
{
    m_window.installEventFilter(this);
    connect(&m_compositing, &CompositingWatcher::activeChanged, this, &MacRoundedWindowShape::apply);
    apply();
}

QRegion MacRoundedWindowShape::outline(QSize size, qreal radius)
{
    if (size.isEmpty())
        return {};
    const qreal r = std::clamp(radius, 0.0, std::min(size.width(), size.height()) / 2.0);
    QRegion region(QRect(QPoint(0, 0), size));
    const int cornerRows = int(std::ceil(r));
    for (int row = 0; row < cornerRows; ++row) {
        // The first pixel of this row whose centre lies inside the corner's circle.
        const qreal dy = r - (row + 0.5);
        const qreal half = std::sqrt(std::max(r * r - dy * dy, 0.0));
        const int cut = std::max(0, int(std::ceil(r - half - 0.5)));
        if (cut == 0)
            continue;
        for (const int y : {row, size.height() - 1 - row}) {
            region -= QRect(0, y, cut, 1);
            region -= QRect(size.width() - cut, y, cut, 1);
        }
    }
    return region;
}

bool MacRoundedWindowShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WinIdChange)
        m_applied.reset();  // a new native window starts as a plain rectangle
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

void MacRoundedWindowShape::apply()
{
    const bool opaque = !m_compositing.active();
    MacEnvironment::write<MacOpaqueWindowKey>(&m_window, opaque);
    QWindow* handle = m_window.windowHandle();
    if (!handle)
        return;
    const std::optional<QRegion> outlineNow = opaque ? std::optional(outline(m_window.size(), m_radius)) : std::nullopt;
    if (outlineNow == m_applied)
        return;
    m_applied = outlineNow;
    m_shape.setBoundingRegion(*handle, outlineNow);
}
