/*
 * Keeps one window's input shape and hover report up to date. Pointer changes arrive through the
 * application's event filter, the motion monitor or the polling timer and end in update(), which
 * reports presence first and applies the shape second. refreshMonitors() decides from active and
 * the hover tracking which of these sources run. The last presence and the last shape are
 * remembered, so a repeated update calls neither the hook nor the input shape again.
 */
#include "shell/MacClickThrough.h"

#include "platform/InputShape.h"
#include "platform/PointerMotionMonitor.h"
#include "shell/MacPanelResizeEdge.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace {

// A region takes clicks this far beyond its rectangle.
constexpr double RegionSlack = 3;
constexpr auto PointerPollInterval = std::chrono::milliseconds(50);
// About one frame: hover follows motion without a round trip to the server for every event.
constexpr auto MotionSettle = std::chrono::milliseconds(16);

// A window whose minimum and maximum sizes are equal has no edge to drag; a difference in one
// dimension is enough to count as resizable.
bool resizable(const QWidget& window)
{
    return window.minimumSize() != window.maximumSize();
}

}  // namespace

MacClickThrough::MacClickThrough(InputShape& shape, PointerMotionMonitor* motion, QObject* parent)
    : QObject(parent), m_shape(shape), m_motion(motion)
{
    m_pointerPoll.setInterval(PointerPollInterval);
    connect(&m_pointerPoll, &QTimer::timeout, this, &MacClickThrough::pollPointer);
    m_motionSettle.setSingleShot(true);
    m_motionSettle.setInterval(MotionSettle);
    connect(&m_motionSettle, &QTimer::timeout, this, &MacClickThrough::update);
    // A running settle timer is not restarted, so steady motion still updates about every 16 ms
    // instead of waiting for the pointer to stop.
    if (m_motion) {
        connect(m_motion, &PointerMotionMonitor::moved, this, [this] {
            if (m_followingPointer && !m_motionSettle.isActive())
                m_motionSettle.start();
        });
    }
}

MacClickThrough::~MacClickThrough()
{
    // The motion monitor outlives this object, so a monitor started here has to be stopped here.
    followPointer(false);
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

QRegion MacClickThrough::interactiveShape(const QList<QRectF>& regions, QSize size, bool resizeEdges)
{
    // Rounding goes outwards to whole pixels, so a fractional region never loses part of its
    // slack. A region at (10, 10) of 20 by 20 becomes (7, 7) of 26 by 26.
    QRegion shape;
    for (const QRectF& region : regions)
        shape += region.adjusted(-RegionSlack, -RegionSlack, RegionSlack, RegionSlack).toAlignedRect();
    if (resizeEdges) {
        for (const auto& zone : MacPanelResizeEdges::zones(size))
            shape += zone.second.toAlignedRect();
    }
    // Growth past the window is cut off: a 20 by 20 region at (0, 0) ends as 23 by 23, still at
    // (0, 0).
    return shape.intersected(QRect(QPoint(0, 0), size));
}

void MacClickThrough::update()
{
    QWidget* target = window;
    if (!target)
        return;
    // The hook runs before active and regions are read, so a change it makes to them already
    // counts for the shape below.
    if (m_tracksHover)
        reportPresence(*target);
    if (active && target->windowHandle()) {
        applyShape(interactiveShape(regions, target->size(), allowsResizeEdges && resizable(*target)));
        return;
    }
    // No shape means that the whole window takes the pointer. An empty region, as active gives
    // with no regions and no resize zones, means that none of it does.
    applyShape(std::nullopt);
}

void MacClickThrough::reportPresence(const QWidget& target)
{
    const bool inside = target.isVisible() && target.frameGeometry().contains(QCursor::pos());
    // The stored value is unset at first and then equals neither answer, so the first check is
    // reported even when the pointer is outside.
    if (m_lastPointerInside == inside)
        return;
    m_lastPointerInside = inside;
    m_hooks.pointerInside(inside);
}

void MacClickThrough::applyShape(const std::optional<QRegion>& shape)
{
    QWidget* target = window;
    // A new window starts with its whole surface taking the pointer.
    if (m_shapedWindow != target) {
        // The guarded pointer becomes null when its window is destroyed, so a later window is
        // recognised as new even at the same address.
        m_shapedWindow = target;
        m_appliedShape.reset();
    }
    // Without a native window the shape is not remembered either, so a later update sends it once
    // the window has one.
    if (m_appliedShape == shape || !target->windowHandle())
        return;
    m_appliedShape = shape;
    m_shape.setInputRegion(*target->windowHandle(), shape);
}

void MacClickThrough::setTracksHover(bool tracksHover)
{
    if (m_tracksHover == tracksHover)
        return;
    m_tracksHover = tracksHover;
    refreshMonitors();
    if (tracksHover) {
        update();
        return;
    }
    // An unset value also differs from false, so ending the tracking tells the hook false even if
    // no presence was reported before.
    if (m_lastPointerInside != false) {
        m_lastPointerInside = false;
        m_hooks.pointerInside(false);
    }
}

void MacClickThrough::refreshMonitors()
{
    const bool wanted = active || m_tracksHover;
    if (wanted != m_monitoring) {
        m_monitoring = wanted;
        if (wanted)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    // Where the window lets clicks through it cannot tell the pointer arrive: only then is the
    // pointer followed over the whole desktop.
    followPointer(active && m_tracksHover);
}

void MacClickThrough::followPointer(bool follow)
{
    if (follow == m_followingPointer)
        return;
    m_followingPointer = follow;
    if (!follow) {
        // A pending update is dropped, so no late one arrives after following has ended.
        m_motionSettle.stop();
        m_pointerPoll.stop();
        if (m_motion && m_motionStarted)
            m_motion->stop();
        m_motionStarted = false;
        return;
    }
    m_motionStarted = m_motion && m_motion->start();
    // Sampling starts from the current position, so the first tick updates only if the pointer has
    // moved since.
    if (!m_motionStarted) {
        m_lastPointer = QCursor::pos();
        m_pointerPoll.start();
    }
}

// Installed on the application, this sees the events of all its main-thread objects; isWindowType
// picks those delivered to a QWindow and passes over the ones its widgets receive in turn.
bool MacClickThrough::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer entering or leaving our own windows, and a release that may end a drag; the event
    // goes on unchanged.
    if (watched->isWindowType()
        && (event->type() == QEvent::Enter || event->type() == QEvent::Leave
            || event->type() == QEvent::MouseButtonRelease))
        update();
    return QObject::eventFilter(watched, event);
}

void MacClickThrough::pollPointer()
{
    const QPoint pointer = QCursor::pos();
    if (pointer == m_lastPointer)
        return;
    m_lastPointer = pointer;
    update();
}
