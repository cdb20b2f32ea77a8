/*
 * Owns the strip's window and ties it to the strip model, the saved preferences and the
 * click-through. The window is made by the first show(); until then a pin change reaches only the
 * preferences and the model, and show() picks it up from the preferences. Hover comes from the
 * surface while unpinned and from the click-through's pointer report, and both end in the model.
 * Control regions travel the other way, from the content through the model's hooks into the
 * click-through. Application hooks belong in place before the first show(), because makeWindow()
 * calls windowMade once per window.
 */
#include "strip/MacStripController.h"

#include "shell/MacScreenFit.h"
#include "shell/MacScreenSpace.h"
#include "shell/MacStripPrefs.h"
#include "shell/MacStripSurface.h"
#include "shell/YUpRect.h"
#include "strip/MacFloatingWindow.h"

#include <QTimer>

#include <utility>

namespace {

// Where the strip goes when no place is saved and no screen is known.
const QRectF FallbackScreen(0, 0, 1440, 900);
constexpr double CornerInset = 8;

}  // namespace

MacStripController::MacStripController(MacStripPrefs& prefs, ContentBuilder content, InputShape& shape,
                                       PointerMotionMonitor* motion, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_content(std::move(content)), m_clickThrough(shape, motion)
{
    m_model.setPinned(prefs.pinned());
    const QPointer<MacStripController> self(this);
    MacStripModelHooks actions;
    // Equal regions are dropped here, so a layout pass that moves no control costs no
    // click-through update.
    actions.regions = [self](const QList<QRectF>& regions) {
        if (!self || self->m_clickThrough.regions == regions)
            return;
        self->m_clickThrough.regions = regions;
        self->m_clickThrough.update();
    };
    m_model.install(std::move(actions));
    MacClickThroughHooks clickThrough;
    clickThrough.pointerInside = [self](bool inside) {
        if (self)
            self->m_model.setHovering(inside);
    };
    m_clickThrough.install(std::move(clickThrough));
}

// Starts from a copy of the model's current hooks so that the regions hook set in the constructor
// survives. The three actions are copied rather than moved because m_hooks keeps them too.
void MacStripController::install(MacStripHooks hooks)
{
    MacStripModelHooks actions = m_model.hooks();
    actions.talk = hooks.talk;
    actions.expand = hooks.expand;
    actions.pin = hooks.pin;
    m_model.install(std::move(actions));
    m_hooks = std::move(hooks);
}

MacStripController::~MacStripController()
{
    // The window is made without a parent, so it is deleted here, while the members its hooks
    // reach are still alive.
    delete m_window;
}

MacFloatingWindow& MacStripController::makeWindow()
{
    if (m_window)
        return *m_window;
    m_window = new MacFloatingWindow(StripSize);
    m_window->setObjectName(QStringLiteral("strip"));
    applyPinning(*m_window, m_prefs.pinned());
    const QPointer<MacStripController> self(this);
    MacFloatingWindowHooks windowHooks;
    windowHooks.nudge = [self](QPointF vector) {
        if (self)
            self->nudge(vector);
    };
    // Ctrl+W on the strip brings the full panel back.
    windowHooks.hidePanel = [self] {
        if (self)
            self->m_model.hooks().expand();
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
    // While pinned, the window lets the pointer through and hover is the click-through's to tell.
    hooks.hover = [self](bool inside) {
        if (self && !self->m_prefs.pinned())
            self->m_model.setHovering(inside);
    };
    surface->install(std::move(hooks));
    surface->setContent(m_content ? m_content(m_model) : nullptr);
    m_window->setContent(surface);
    m_clickThrough.window = m_window.data();
    m_hooks.windowMade(*m_window);
    return *m_window;
}

void MacStripController::applyPinning(MacFloatingWindow& window, bool pinned)
{
    const int level = pinned ? MacFloatingWindow::PinnedLevel : MacFloatingWindow::UnpinnedLevel;
    const int behaviour = pinned ? MacFloatingWindow::PinnedBehaviour : UnpinnedBehaviour;
    if (window.level() != level)
        window.setLevel(level);
    if (window.collectionBehaviour() != behaviour)
        window.setCollectionBehaviour(behaviour);
}

void MacStripController::setClickThroughActive(bool active)
{
    if (m_clickThrough.active != active) {
        m_clickThrough.active = active;
        m_clickThrough.refreshMonitors();
    }
    // Runs even when the flag did not change, so a repeated show() still brings the shape up to
    // date.
    m_clickThrough.update();
}

void MacStripController::show(bool makeKey)
{
    MacFloatingWindow& window = makeWindow();
    placeWindow(window);
    // The shape goes on before the window maps: the window manager copies it to its frame as it
    // takes the window.
    setClickThroughActive(m_prefs.pinned());
    window.show();
    window.raise();
    if (makeKey)
        window.activateWindow();
    m_clickThrough.update();
    if (!m_clickThrough.tracksHover())
        m_clickThrough.setTracksHover(true);
    syncModelState();
}

void MacStripController::hide()
{
    setClickThroughActive(false);
    m_clickThrough.setTracksHover(false);
    if (m_window)
        m_window->hide();
    // Cleared here rather than left to a leave report, so the strip does not come back marked as
    // hovered.
    m_model.setHovering(false);
    syncModelState();
}

void MacStripController::setPinned(bool pinned)
{
    m_prefs.savePinned(pinned);
    m_model.setPinned(pinned);
    if (!m_window)
        return;
    applyPinning(*m_window, pinned);
    // A pinned but hidden strip keeps its click-through off; show() turns it on from the saved
    // preference.
    setClickThroughActive(pinned && m_window->isVisible());
    if (!m_window->isVisible())
        return;
    m_window->raise();
    // The window manager may still be restacking the window as the pin changes.
    QTimer::singleShot(RecheckDelayMs, this, [this] { m_clickThrough.update(); });
}

void MacStripController::placeWindow(MacFloatingWindow& window)
{
    const QList<QRectF> screens = m_hooks.visibleScreens();
    QPointF topLeft;
    if (const std::optional<QPointF> saved = m_prefs.topLeft()) {
        topLeft = *saved;
    } else {
        const QRectF main = screens.isEmpty() ? FallbackScreen : screens.first();
        // With y pointing up, the top edge is the larger y: on the 1440 x 900 fallback this gives
        // x = 1440 - 300 - 8 = 1132 and y = 900 - 8 = 892.
        topLeft = {yup::maxX(main) - StripSize.width() - CornerInset, yup::maxY(main) - CornerInset};
    }
    const QRectF frame = fitFrameToScreens(screens, topLeft, StripSize);
    if (window.frame() != frame)
        window.setFrame(frame);
}

// A positive y moves the strip up. The fitted place is saved, not the requested one, so repeated
// nudges against a screen edge do not pile up.
void MacStripController::nudge(QPointF vector)
{
    if (!m_window)
        return;
    const QRectF frame = fitFrameToScreens(m_hooks.visibleScreens(), yup::topLeft(m_window->frame()) + vector, StripSize);
    m_window->setFrame(frame);
    m_prefs.saveTopLeft(yup::topLeft(frame));
}

void MacStripController::releaseFocus()
{
    if (!m_window || !m_window->isKey())
        return;
    // Hides the window itself rather than calling hide(), which would also switch off the
    // click-through and hover tracking.
    m_window->hide();
    m_window->show();  // shown without activation
    syncModelState();
}

// Saved just as the user left it; placeWindow() does the fitting at the next show().
void MacStripController::saveUserMove()
{
    if (m_window)
        m_prefs.saveTopLeft(yup::topLeft(m_window->frame()));
}

void MacStripController::syncModelState()
{
    // Without a window both values are false.
    m_model.setOnScreen(m_window && m_window->onScreen());
    m_model.setKey(m_window && m_window->isKey());
}
