/*
 * Turns left clicks inside a list of rectangles into actions by filtering the events of the
 * window's native window. Setting the spots installs the filter; a press then records the spot it
 * hit, and the release runs that spot's action if it lands on the same one.
 */
#include "strip/MacFloatingHotspots.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

MacFloatingHotspots::MacFloatingHotspots(QWidget& window, QObject* parent) : QObject(parent), m_window(window) {}

void MacFloatingHotspots::setSpots(QList<Spot> spots)
{
    m_spots = std::move(spots);
    // The stored index belongs to the old list, so a press begun before the change runs nothing.
    m_pressed.reset();
    if (m_spots.isEmpty()) {
        m_window.unsetCursor();
        return;
    }
    // Only the spots take the pointer while there are any, so the whole window may show the hand.
    m_window.setCursor(Qt::PointingHandCursor);
    // Forces the native window into being, so that windowHandle() below is not null.
    m_window.winId();
    if (m_watched != m_window.windowHandle()) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = m_window.windowHandle();
        m_watched->installEventFilter(this);
    }
}

std::optional<qsizetype> MacFloatingHotspots::spotAt(QPointF point) const
{
    for (qsizetype index = 0; index < m_spots.size(); ++index) {
        if (m_spots[index].rect.contains(point))
            return index;
    }
    return std::nullopt;
}

bool MacFloatingHotspots::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched != m_watched || m_spots.isEmpty()
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick))
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);
    const std::optional<qsizetype> spot = spotAt(mouse->position());
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // The second press of a quick pair arrives as a double click and counts like a first one.
        m_pressed = spot;
        return spot.has_value();
    }
    const std::optional<qsizetype> pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed)
        return QObject::eventFilter(watched, event);
    if (spot == pressed) {
        // The action may change the spots.
        const std::function<void()> action = m_spots[*pressed].action;
        action();
    }
    // The window never saw the press, so its release is kept back too, wherever it lands.
    return true;
}
