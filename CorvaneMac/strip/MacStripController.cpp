#include "strip/MacStripController.h"

#include "shell/MacScreenFit.h"
#include "shell/MacScreenSpace.h"
#include "shell/MacStripPrefs.h"
#include "shell/MacStripSurface.h"
#include "strip/MacFloatingWindow.h"

#include <QTimer>

#include <utility>

namespace {

// Where the strip goes when no place is saved and no screen is known.
const QRectF FallbackScreen(0, 0, 1440, 900);
constexpr double CornerInset = 8;

}  // namespace

MacStripController::MacStripController(MacStripPrefs& prefs, ContentBuilder content, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_content(std::move(content))
{
    m_model.setPinned(prefs.pinned());
}

void MacStripController::install(MacStripHooks hooks)
{
    MacStripModelHooks actions;
    actions.talk = hooks.talk;
    actions.expand = hooks.expand;
    actions.pin = hooks.pin;
    m_model.install(std::move(actions));
    m_hooks = std::move(hooks);
}

MacStripController::~MacStripController()
{
    delete m_window;
}

MacFloatingWindow& MacStripController::makeWindow()
{
    if (m_window)
        return *m_window;
    m_window = new MacFloatingWindow(StripSize);
    m_window->setObjectName(QStringLiteral("strip"));
    applyPinning(*m_window, m_prefs.pinned());
    auto* surface = new MacStripSurface;
    MacStripSurfaceHooks hooks;
    // While pinned, the window lets the pointer through and hover is not the surface's to tell.
    hooks.hover = [self = QPointer(this)](bool inside) {
        if (self && !self->m_prefs.pinned())
            self->m_model.setHovering(inside);
    };
    surface->install(std::move(hooks));
    surface->setContent(m_content ? m_content(m_model) : nullptr);
    m_window->setContent(surface);
    m_hooks.windowMade(*m_window);
    return *m_window;
}

void MacStripController::applyPinning(MacFloatingWindow& window, bool pinned)
{
    window.setLevel(pinned ? MacFloatingWindow::PinnedLevel : MacFloatingWindow::UnpinnedLevel);
    window.setCollectionBehaviour(pinned ? MacFloatingWindow::PinnedBehaviour : UnpinnedBehaviour);
}

void MacStripController::show(bool makeKey)
{
    MacFloatingWindow& window = makeWindow();
    placeWindow(window);
    window.show();
    window.raise();
    if (makeKey)
        window.activateWindow();
    syncModelState();
}

void MacStripController::hide()
{
    if (m_window)
        m_window->hide();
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
    if (!m_window->isVisible())
        return;
    m_window->raise();
    QTimer::singleShot(RefrontDelayMs, this, [this] {
        if (m_window && m_window->isVisible())
            m_window->raise();
    });
}

void MacStripController::placeWindow(MacFloatingWindow& window)
{
    const QList<QRectF> screens = m_hooks.visibleScreens();
    QPointF topLeft;
    if (const std::optional<QPointF> saved = m_prefs.topLeft()) {
        topLeft = *saved;
    } else {
        const QRectF main = screens.isEmpty() ? FallbackScreen : screens.first();
        topLeft = {main.x() + main.width() - StripSize.width() - CornerInset, main.y() + main.height() - CornerInset};
    }
    const QRectF frame = fitFrameToScreens(screens, topLeft, StripSize);
    if (window.frame() == frame)
        return;
    m_programmaticMove = true;
    window.setFrame(frame);
    m_programmaticMove = false;
}

void MacStripController::syncModelState()
{
    m_model.setOnScreen(m_window && m_window->onScreen());
    m_model.setKey(m_window && m_window->isKey());
}
