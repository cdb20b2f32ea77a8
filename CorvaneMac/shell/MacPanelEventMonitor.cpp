#include "shell/MacPanelEventMonitor.h"

#include "design/MacAppearancePreferences.h"
#include "shell/CorvanePanel.h"
#include "shell/MacKeyEquivalent.h"
#include "shell/MacPanelPointerDispatch.h"
#include "shell/MacPanelState.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

bool isReturn(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

}  // namespace

MacPanelEventMonitor::MacPanelEventMonitor(MacPanelState& state, MacAppearancePreferences& appearance,
                                           MacPanelPointerDispatch& pointerDispatch, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_appearance(appearance)
    , m_pointerDispatch(pointerDispatch)
{
}

MacPanelEventMonitor::~MacPanelEventMonitor()
{
    removeFilter();
}

void MacPanelEventMonitor::install(MacPanelMonitorHooks hooks)
{
    m_hooks = std::move(hooks);
}

void MacPanelEventMonitor::installFilter()
{
    if (m_installed)
        return;
    m_installed = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void MacPanelEventMonitor::removeFilter()
{
    if (!m_installed)
        return;
    m_installed = false;
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool MacPanelEventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches a window first and is then passed on to its widgets; judging it once, at the
    // window, sees each event exactly once and before the panel's own handling.
    if (!watched->isWindowType())
        return false;
    const bool panel = inPanel(watched);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        return mouseUp(static_cast<const QMouseEvent&>(*event), panel);
    case QEvent::MouseButtonPress:
        return panel && mouseDown(static_cast<const QMouseEvent&>(*event));
    case QEvent::KeyPress:
        return panel && keyDown(static_cast<const QKeyEvent&>(*event));
    default:
        return false;
    }
}

bool MacPanelEventMonitor::inPanel(const QObject* watched) const
{
    const CorvanePanel* panel = m_hooks.panel();
    return panel && panel->windowHandle() == watched;
}

bool MacPanelEventMonitor::mouseUp(const QMouseEvent& event, bool inPanel)
{
    if (m_activationButtons.remove(event.button()))
        return true;  // the end of the click that focused the panel
    if (!inPanel)
        m_pointerDispatch.clearDispatchingPointer();
    return false;
}

bool MacPanelEventMonitor::mouseDown(const QMouseEvent& event)
{
    if (!m_hooks.clickThroughAllowed() && !m_state.focused())
        m_state.setFocused(true);
    m_activationButtons.remove(event.button());
    m_hooks.pauseAutoSend();
    const CorvanePanel* panel = m_hooks.panel();
    if (!panel->passive())
        return false;
    // The first click on a panel shown without the focus only focuses it; nothing under the
    // pointer is pressed, and its release is swallowed too.
    m_hooks.activatePanel();
    m_activationButtons.insert(event.button());
    m_pointerDispatch.clearDispatchingPointer();
    m_hooks.releaseShortcutEscape();
    return true;
}

bool MacPanelEventMonitor::keyDown(const QKeyEvent& event)
{
    m_pointerDispatch.clear();
    const bool sheet = m_state.sheet().has_value();
    if ((event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) && sheet) {
        m_state.toggleSheetFocus();
        return true;
    }
    if (event.key() == Qt::Key_Escape) {
        if (m_hooks.escapeTalkShortcut())
            return true;
        const bool cancelledVoice =
            m_state.page() == MacPanelPage::thread && !sheet && m_hooks.cancelSelectedThreadVoice();
        if (!cancelledVoice)
            m_state.escape();
        return true;
    }
    if (sheet && isReturn(event)) {
        if (!event.isAutoRepeat())
            m_state.activateSheetFocus();
        return true;
    }
    return shortcut(event);
}

bool MacPanelEventMonitor::shortcut(const QKeyEvent& event)
{
    const std::optional<MacKeyEquivalent> equivalent = macKeyEquivalent(event);
    if (!equivalent)
        return false;
    switch (*equivalent) {
    case MacKeyEquivalent::settings:
        m_state.show(MacPanelShowMode::show);
        if (m_hooks.canNavigateFromMenu())
            m_state.open(MacPanelPage::settings, u"home-settings"_s);
        break;
    case MacKeyEquivalent::quit:
        if (m_state.holdsOpen())
            m_state.show(MacPanelShowMode::show);
        m_state.requestQuit();
        break;
    case MacKeyEquivalent::actualSize:
        m_appearance.setUIScalePercent(100);
        break;
    case MacKeyEquivalent::zoomIn:
        m_appearance.zoomIn();
        break;
    case MacKeyEquivalent::zoomOut:
        m_appearance.zoomOut();
        break;
    }
    return true;
}

void MacPanelEventMonitor::handleOutsideClick(QPoint globalPosition, OutsideClickMonitor::Target target)
{
    const CorvanePanel* panel = m_hooks.panel();
    if (!m_state.visible() || !panel)
        return;
    // A press on another window of this application is the application's own click, not one elsewhere.
    const QWidget* window = QApplication::topLevelAt(globalPosition);
    if (window && window != panel)
        return;
    if (panel->frameGeometry().contains(globalPosition) && !m_hooks.panelIgnoresPointerAt(globalPosition))
        return;
    if (m_state.focused())
        m_state.setFocused(false);
    if (m_state.speakerPickerOpen()) {
        m_state.setSpeakerPickerOpen(false);
        m_state.setSpeakersExpanded(false);
    }
    if (!m_state.pin() && !m_state.holdsOpen() && target != OutsideClickMonitor::Target::shell)
        m_state.hidePanel();
}
