#include "strip/MacFloatingController.h"

#include "shell/MacScreenFit.h"
#include "shell/MacScreenSpace.h"
#include "shell/MacStripSurface.h"
#include "strip/MacFloatingSurface.h"
#include "strip/MacFloatingWindow.h"

#include <utility>

namespace {

const QRectF FallbackScreen(0, 0, 1440, 900);
constexpr double CornerInset = 24;
constexpr int UnpinnedBehaviour = 320;

std::optional<QRectF> toWindow(const std::optional<QRectF>& rect, double windowHeight)
{
    if (!rect)
        return std::nullopt;
    return QRectF(rect->x(), windowHeight - (rect->y() + rect->height()), rect->width(), rect->height());
}

}  // namespace

QSizeF MacFloatingController::windowSize(MacFloatingPrefs::Size size)
{
    return size == MacFloatingPrefs::Size::large ? LargeSize : CompactSize;
}

MacFloatingController::MacFloatingController(MacFloatingPrefs& prefs, ContentBuilder content, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_content(std::move(content))
{
    const QPointer<MacFloatingController> self(this);
    MacFloatingModelHooks hooks;
    hooks.face = [self] {
        if (self)
            self->m_hooks.faceAction();
    };
    hooks.openCorvane = [self] {
        if (self)
            self->m_hooks.openCorvane();
    };
    m_model.install(std::move(hooks));
}

MacFloatingController::~MacFloatingController()
{
    delete m_window;
}

MacFloatingWindow& MacFloatingController::makeWindow()
{
    if (m_window)
        return *m_window;
    m_window = new MacFloatingWindow(windowSize(m_prefs.size()));
    m_window->setObjectName(QStringLiteral("floating"));
    auto* surface = new MacStripSurface;
    MacStripSurfaceHooks hooks;
    // A pinned panel lets the pointer through: no hover is reported then.
    hooks.hover = [self = QPointer(this)](bool inside) {
        if (self && !self->m_prefs.pinned())
            self->m_model.setHovering(inside);
    };
    surface->install(std::move(hooks));
    auto* body = new MacFloatingSurface;
    body->setContent(m_content ? m_content(m_model, m_prefs) : nullptr);
    surface->setContent(body);
    m_window->setContent(surface);
    m_hooks.windowMade(*m_window);
    return *m_window;
}

void MacFloatingController::applyPinning(int level, bool ignoresMouseEvents, int collectionBehaviour,
                                         MacFloatingWindow& window)
{
    window.setLevel(level);
    window.setIgnoresMouseEvents(ignoresMouseEvents);
    window.setCollectionBehaviour(collectionBehaviour);
}

void MacFloatingController::placeWindow(MacFloatingWindow& window, MacFloatingPrefs::Size size)
{
    const QList<QRectF> screens = m_hooks.visibleScreens();
    const QSizeF wanted = windowSize(size);
    QPointF topLeft;
    if (const std::optional<QPointF> saved = m_prefs.topLeft()) {
        topLeft = *saved;
    } else if (window.isVisible()) {
        const QRectF frame = window.frame();
        topLeft = {frame.x(), frame.y() + frame.height()};
    } else {
        const QRectF main = screens.isEmpty() ? FallbackScreen : screens.first();
        topLeft = {main.x() + CornerInset, main.y() + main.height() - CornerInset};
    }
    const QRectF frame = clampFrameToScreens(screens, topLeft, wanted);
    if (window.frame() == frame)
        return;
    m_programmaticMove = true;
    window.setFrame(frame);
    m_programmaticMove = false;
}

// The hotspot windows are not made yet: a pinned panel passes every click through.
void MacFloatingController::updateHotspots() {}

void MacFloatingController::syncModelState()
{
    m_model.setOnScreen(m_window && m_window->onScreen());
    m_model.setKey(m_window && m_window->isKey());
}

void MacFloatingController::updateTargets(const Targets& reported)
{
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
    m_targets = {};
    if (m_window && m_window->isVisible()) {
        placeWindow(*m_window, size);
        updateHotspots();
    }
}

void MacFloatingController::show(bool makeKey)
{
    MacFloatingWindow& window = makeWindow();
    if (m_prefs.pinned())
        applyPinning(MacFloatingWindow::PinnedLevel, true, MacFloatingWindow::PinnedBehaviour, window);
    else
        applyPinning(MacFloatingWindow::UnpinnedLevel, false, UnpinnedBehaviour, window);
    placeWindow(window, m_prefs.size());
    window.show();
    window.raise();
    if (makeKey)
        window.activateWindow();
    updateHotspots();
    syncModelState();
}
