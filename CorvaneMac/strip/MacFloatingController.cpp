/*
 * Runs a floating panel that is either pinned, letting the pointer through except at a face and a
 * pin hotspot, or unpinned, taking the mouse itself. The window is built on first need, and its
 * hooks and the model's actions lead back into the methods here, which write the preferences and
 * then bring the window into line. Screen frames and stored target rectangles are y-up, while the
 * content reports from the top left, as the hotspots expect. Level, placement and visibility have
 * to be settled before the hotspots are recomputed, since those depend on all three.
 */
#include "strip/MacFloatingController.h"

#include "platform/InputShape.h"
#include "shell/MacScreenFit.h"
#include "shell/MacScreenSpace.h"
#include "shell/MacStripSurface.h"
#include "shell/YUpRect.h"
#include "strip/MacFloatingHotspots.h"
#include "strip/MacFloatingSurface.h"
#include "strip/MacFloatingWindow.h"

#include <QWindow>

#include <utility>

namespace {

const QRectF FallbackScreen(0, 0, 1440, 900);
constexpr double CornerInset = 24;
// The pin hotspot when the content reports none: its top 10 below the window's top, its right side
// 10 from the right edge.
constexpr double PinSide = 26;
// The 26 of the pin's side plus the 10 left free, so it serves as the offset of both the left and
// the lower edge.
constexpr double PinInset = 36;
// The face hotspot when the content reports none: 18 from the left edge, its top 12 below the top.
constexpr double FaceLeft = 18;
constexpr double FaceTop = 12;

// Turns a top-left-origin rectangle into a y-up one, and keeps an absent one absent. In a window
// 80 high, a face at y 12 and 56 tall gets y = 80 - (12 + 56) = 12; a pin at y 10 and 26 tall gets
// 44.
std::optional<QRectF> toWindow(const std::optional<QRectF>& rect, double windowHeight)
{
    if (!rect)
        return std::nullopt;
    return QRectF(rect->x(), windowHeight - (rect->y() + rect->height()), rect->width(), rect->height());
}

// A y-up rectangle of a window of height `height` measured from the window's top instead; the flip
// is its own inverse.
QRectF flipped(const QRectF& rect, double height)
{
    return *toWindow(rect, height);
}

}  // namespace

QSizeF MacFloatingController::windowSize(MacFloatingPrefs::Size size)
{
    return size == MacFloatingPrefs::Size::large ? LargeSize : CompactSize;
}

MacFloatingController::MacFloatingController(MacFloatingPrefs& prefs, ContentBuilder content, InputShape& shape,
                                             QObject* parent)
    : QObject(parent), m_prefs(prefs), m_content(std::move(content)), m_shape(shape)
{
    const QPointer<MacFloatingController> self(this);
    const auto weakly = [self](void (MacFloatingController::*operation)()) {
        return [self, operation] {
            if (self)
                (self.data()->*operation)();
        };
    };
    MacFloatingModelHooks hooks;
    // The host's hook is looked up when the action fires, not copied here, so one set after
    // construction is still used.
    hooks.face = [self] {
        if (self)
            self->m_hooks.faceAction();
    };
    hooks.togglePin = weakly(&MacFloatingController::togglePin);
    hooks.toggleSize = weakly(&MacFloatingController::toggleSize);
    hooks.openCorvane = [self] {
        if (self)
            self->m_hooks.openCorvane();
    };
    hooks.close = weakly(&MacFloatingController::close);
    m_model.install(std::move(hooks));
}

MacFloatingController::~MacFloatingController()
{
    // The hotspots were built on a reference to the window, so they go before it.
    m_spots.reset();
    delete m_window;
}

// Returns the existing window or builds it once, with its content and hotspots. Nothing is placed
// or shown here; `show` does that.
MacFloatingWindow& MacFloatingController::makeWindow()
{
    if (m_window)
        return *m_window;
    m_window = new MacFloatingWindow(windowSize(m_prefs.size()));
    m_window->setObjectName(QStringLiteral("floating"));
    const QPointer<MacFloatingController> self(this);
    MacFloatingWindowHooks windowHooks;
    windowHooks.nudge = [self](QPointF vector) {
        if (self)
            self->nudge(vector);
    };
    windowHooks.hidePanel = [self] {
        if (self)
            self->close();
    };
    windowHooks.releaseFocus = [self] {
        if (self)
            self->releaseFocus();
    };
    windowHooks.userMoved = [self] {
        if (self)
            self->saveUserMove();
    };
    windowHooks.stateChanged = [self] {
        if (self)
            self->syncModelState();
    };
    m_window->install(std::move(windowHooks));
    auto* surface = new MacStripSurface;
    MacStripSurfaceHooks hooks;
    // A pinned panel lets the pointer through: no hover is reported then.
    hooks.hover = [self](bool inside) {
        if (self && !self->m_prefs.pinned())
            self->m_model.setHovering(inside);
    };
    surface->install(std::move(hooks));
    auto* body = new MacFloatingSurface;
    body->setContent(m_content ? m_content(m_model, m_prefs) : nullptr);
    surface->setContent(body);
    m_window->setContent(surface);
    // Has to exist before the first `applyInputShape` on a window that ignores the mouse, which
    // reads its spots.
    m_spots = std::make_unique<MacFloatingHotspots>(*m_window);
    m_hooks.windowMade(*m_window);
    return *m_window;
}

// The input shape comes last because it is worked out from the mouse flag set just before.
void MacFloatingController::applyPinning(int level, bool ignoresMouseEvents, int collectionBehaviour,
                                         MacFloatingWindow& window)
{
    window.setLevel(level);
    window.setIgnoresMouseEvents(ignoresMouseEvents);
    window.setCollectionBehaviour(collectionBehaviour);
    applyInputShape();
}

void MacFloatingController::applyPinnedState(bool pinned, MacFloatingWindow& window)
{
    if (pinned)
        applyPinning(MacFloatingWindow::PinnedLevel, true, MacFloatingWindow::PinnedBehaviour, window);
    else
        applyPinning(MacFloatingWindow::UnpinnedLevel, false, UnpinnedBehaviour, window);
}

// Sizes the window from its top left corner: the saved one, else the one a visible window has now,
// else a spot inside the first screen's corner. With no screens that last one is (24, 876), from 0
// + 24 and 900 - 24. Anchoring the top keeps it still when the height changes, which a y-up origin
// at the bottom would not.
void MacFloatingController::placeWindow(MacFloatingWindow& window, MacFloatingPrefs::Size size)
{
    const QList<QRectF> screens = m_hooks.visibleScreens();
    QPointF topLeft;
    if (const std::optional<QPointF> saved = m_prefs.topLeft()) {
        topLeft = *saved;
    } else if (window.isVisible()) {
        topLeft = yup::topLeft(window.frame());
    } else {
        const QRectF main = screens.isEmpty() ? FallbackScreen : screens.first();
        topLeft = {yup::minX(main) + CornerInset, yup::maxY(main) - CornerInset};
    }
    const QRectF frame = clampFrameToScreens(screens, topLeft, windowSize(size));
    if (window.frame() != frame)
        window.setFrame(frame);
}

QRectF MacFloatingController::fallbackFace(QSizeF window) const
{
    const double side = m_prefs.size() == MacFloatingPrefs::Size::large ? 100 : 56;
    return QRectF(FaceLeft, window.height() - FaceTop - side, side, side);
}

// Recomputes the two hotspots, which exist only while the panel is pinned and visible. Face and
// pin fall back separately, so one missing report doesn't discard the other.
void MacFloatingController::updateHotspots()
{
    if (!m_window)
        return;
    QList<QRectF> hotspots;
    if (m_prefs.pinned() && m_window->isVisible()) {
        const QSizeF size = m_window->frame().size();
        const QRectF fallbackPin(size.width() - PinInset, size.height() - PinInset, PinSide, PinSide);
        hotspots = {m_targets.face.value_or(fallbackFace(size)), m_targets.pin.value_or(fallbackPin)};
    }
    // The order is fixed: face first, pin second. The spots are replaced only when a rectangle
    // changed, and are turned back to a top-left origin on the way.
    if (hotspots != m_hotspots) {
        m_hotspots = hotspots;
        QList<MacFloatingHotspots::Spot> spots;
        if (!hotspots.isEmpty()) {
            const QPointer<MacFloatingController> self(this);
            const double height = m_window->frame().height();
            spots.append({flipped(hotspots[0], height), [self] {
                              if (self)
                                  self->m_hooks.faceAction();
                          }});
            spots.append({flipped(hotspots[1], height), [self] {
                              if (self)
                                  self->unpin();
                          }});
        }
        m_spots->setSpots(std::move(spots));
    }
    // Outside the comparison, because the mouse flag can change the shape while the hotspots stay
    // the same.
    applyInputShape();
}

void MacFloatingController::applyInputShape()
{
    if (!m_window)
        return;
    std::optional<QRegion> shape;
    if (m_window->ignoresMouseEvents()) {
        // An empty region, unlike no region, leaves nothing to click; each spot then adds its own
        // area. Rounding goes outwards, so a spot from 18.5 to 44.5 covers 18 to 45.
        shape = QRegion();
        for (const MacFloatingHotspots::Spot& spot : m_spots->spots())
            *shape += spot.rect.toAlignedRect();
    }
    if (shape == m_appliedShape)
        return;
    m_appliedShape = shape;
    // Asking for the id creates the native window, without which `windowHandle` may be null.
    m_window->winId();
    m_shape.setInputRegion(*m_window->windowHandle(), shape);
}

void MacFloatingController::syncModelState()
{
    m_model.setOnScreen(m_window && m_window->onScreen());
    m_model.setKey(m_window && m_window->isKey());
}

void MacFloatingController::updateTargets(const Targets& reported)
{
    // The height comes from the preferred size, not from the window's present frame.
    const double height = windowSize(m_prefs.size()).height();
    const Targets converted{toWindow(reported.face, height), toWindow(reported.pin, height)};
    if (converted == m_targets)
        return;
    m_targets = converted;
    updateHotspots();
}

void MacFloatingController::setSize(MacFloatingPrefs::Size size)
{
    m_prefs.setSize(size);
    // The old rectangles belong to the other size. Until the content reports again, the fallbacks
    // stand in.
    m_targets = {};
    if (m_window && m_window->isVisible()) {
        placeWindow(*m_window, size);
        updateHotspots();
    }
}

void MacFloatingController::show(bool makeKey)
{
    // Placing comes before showing, so the panel doesn't appear at an old position; the hotspots
    // come after, as they stay empty for a hidden window.
    MacFloatingWindow& window = makeWindow();
    applyPinnedState(m_prefs.pinned(), window);
    placeWindow(window, m_prefs.size());
    window.show();
    window.raise();
    if (makeKey)
        window.activateWindow();
    updateHotspots();
    syncModelState();
}

// Stores the choice even without a window, and puts the frame back if the new level or behaviour
// moved it. Callers follow with `updateHotspots`: when pinning, the shape applied here still comes
// from the earlier, empty spots.
void MacFloatingController::repin(bool pinned)
{
    m_prefs.setPinned(pinned);
    if (!m_window)
        return;
    const QRectF frame = m_window->frame();
    applyPinnedState(pinned, *m_window);
    if (m_window->frame() != frame)
        m_window->setFrame(frame);
}

void MacFloatingController::togglePin()
{
    const bool pinned = !m_prefs.pinned();
    repin(pinned);
    if (!m_window)
        return;
    // Once pinned, the surface's hover reports are ignored, so the pointer's leaving would not
    // clear this.
    if (pinned)
        m_model.setHovering(false);
    updateHotspots();
}

void MacFloatingController::toggleSize()
{
    setSize(m_prefs.size() == MacFloatingPrefs::Size::large ? MacFloatingPrefs::Size::compact
                                                            : MacFloatingPrefs::Size::large);
}

void MacFloatingController::unpin()
{
    // Hover stays as it was: the pointer is over the panel as it unpins.
    repin(false);
    updateHotspots();
}

// Hides the panel without touching the shown preference, which `close` clears first. Updating
// after the hide drops the hotspots.
void MacFloatingController::orderOut()
{
    if (m_window)
        m_window->hide();
    updateHotspots();
    m_model.setHovering(false);
    syncModelState();
}

void MacFloatingController::close()
{
    m_prefs.setShown(false);
    orderOut();
}

void MacFloatingController::releaseFocus()
{
    if (!m_window || !m_window->isKey())
        return;
    // Hiding and showing again without activation gives up the keyboard focus. `orderOut` is used
    // rather than `close` so the panel still counts as shown.
    orderOut();
    show(false);
}

// The vector is y-up, so (0, 10) moves the panel up. The clamped corner is what gets saved, so
// pushing against a screen edge doesn't build up an offset.
void MacFloatingController::nudge(QPointF vector)
{
    if (!m_window)
        return;
    const QRectF current = m_window->frame();
    const QRectF frame = clampFrameToScreens(m_hooks.visibleScreens(), yup::topLeft(current) + vector, current.size());
    m_window->setFrame(frame);
    m_prefs.saveTopLeft(yup::topLeft(frame));
    updateHotspots();
}

void MacFloatingController::saveUserMove()
{
    if (!m_window)
        return;
    // Saved as the user left it, without clamping; `placeWindow` clamps it when it is next used.
    m_prefs.saveTopLeft(yup::topLeft(m_window->frame()));
    updateHotspots();
}
