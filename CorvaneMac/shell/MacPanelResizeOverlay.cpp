/*
 * Turns pointer input near the edges of a window into resizes of that window. Resize and child
 * events of the parent keep the layer at full size and on top, and the layer's own resize rebuilds
 * the mask that limits which points reach it. A left press on an edge stores a drag, each move
 * works out the frame afresh from that stored start, and the release applies the last position and
 * commits. Release and hiding both leave a drag through endResize, which undoes the override
 * cursor and reports the end.
 */
#include "shell/MacPanelResizeOverlay.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// The screen area a resize stays in: the available geometry of the window's screen, else the
// primary screen's; none without screens.
std::optional<QRectF> screenArea(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? std::optional(QRectF(screen->availableGeometry())) : std::nullopt;
}

}  // namespace

MacPanelResizeOverlay::MacPanelResizeOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"resizeOverlay"_s);
    // Without tracking, Qt sends moves only while a button is down, and the resize cursor would
    // not show on hover.
    setMouseTracking(true);
    // The parent must not be null: it is used here and again in followParent.
    parent->installEventFilter(this);
    followParent();
}

MacPanelResizeOverlay::~MacPanelResizeOverlay() = default;

void MacPanelResizeOverlay::setResizeEnabled(bool enabled)
{
    if (m_resizeEnabled == enabled)
        return;
    m_resizeEnabled = enabled;
    // Once transparent, the overlay gets no more moves that could clear the cursor, so the hover
    // is dropped here.
    if (!enabled)
        setHoveringEdge(std::nullopt);
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

bool MacPanelResizeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A child added later is stacked above the overlay, which therefore has to raise itself again.
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        followParent();
    return QWidget::eventFilter(watched, event);
}

void MacPanelResizeOverlay::followParent()
{
    setGeometry(parentWidget()->rect());
    raise();
}

void MacPanelResizeOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay draws nothing; its mask only decides which points it takes, so clicks anywhere
    // else go to the views below.
    QRegion zones;
    // toAlignedRect rounds outwards: on a view 21 points wide a corner square of 10.5 points
    // becomes 11 wide in the mask.
    for (const auto& zone : MacPanelResizeEdges::zones(size()))
        zones += zone.second.toAlignedRect();
    setMask(zones);
}

void MacPanelResizeOverlay::hideEvent(QHideEvent* event)
{
    // A release may not arrive once the overlay is hidden. The drag ends here and the frame
    // reached so far is committed.
    endResize();
    QWidget::hideEvent(event);
}

void MacPanelResizeOverlay::setHoveringEdge(std::optional<MacPanelResizeEdge> edge)
{
    if (m_hoveringEdge == edge)
        return;
    m_hoveringEdge = edge;
    if (edge)
        setCursor(MacPanelResizeEdges::cursor(*edge));
    else
        unsetCursor();
}

void MacPanelResizeOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag) {
        // Global coordinates, because a resize from the left or top moves the window and the
        // overlay's local origin with it.
        resizeTo(event->globalPosition());
        return;
    }
    setHoveringEdge(m_resizeEnabled ? MacPanelResizeEdges::hit(event->position(), QRectF(rect())) : std::nullopt);
}

void MacPanelResizeOverlay::leaveEvent(QEvent* event)
{
    if (!m_drag)
        setHoveringEdge(std::nullopt);
    QWidget::leaveEvent(event);
}

void MacPanelResizeOverlay::mousePressEvent(QMouseEvent* event)
{
    const auto edge = MacPanelResizeEdges::hit(event->position(), QRectF(rect()));
    if (!m_resizeEnabled || !edge || event->button() != Qt::LeftButton || m_drag) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_drag = Drag{*edge, event->globalPosition(), QRectF(window()->geometry())};
    m_hooks.onResizeStateChanged(true);
    // Held for the whole drag, wherever the pointer goes; the press grabs the pointer for us.
    QGuiApplication::setOverrideCursor(MacPanelResizeEdges::cursor(*edge));
}

void MacPanelResizeOverlay::resizeTo(QPointF globalPoint)
{
    QWidget* panel = window();
    // Always worked out from the start frame, so rounding does not add up and overshoot is not
    // lost. With a start width of 400, a minimum of 340 and the right edge, a delta of -100 gives
    // 340, and going back to -50 gives 350.
    const QRectF frame = MacPanelResizeEdges::resizedFrame(m_drag->edge, m_drag->startFrame,
                                                           globalPoint - m_drag->startPoint, m_hooks.minSizeProvider(),
                                                           m_hooks.maxSizeProvider(), screenArea(*panel));
    // Moves that round to the present geometry neither touch the window nor call onResizeUpdated.
    const QRect whole = frame.toRect();
    if (whole == panel->geometry())
        return;
    panel->setGeometry(whole);
    m_hooks.onResizeUpdated(QRectF(whole));
}

void MacPanelResizeOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drag || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    resizeTo(event->globalPosition());
    endResize();
}

void MacPanelResizeOverlay::endResize()
{
    if (!m_drag)
        return;
    // Cleared before the hooks run, so they see resizing() as false, and a hook that hides the
    // window does not end the drag twice.
    m_drag.reset();
    QGuiApplication::restoreOverrideCursor();
    setHoveringEdge(std::nullopt);
    m_hooks.onResizeStateChanged(false);
    m_hooks.onResizeCommitted(QRectF(window()->geometry()));
}
