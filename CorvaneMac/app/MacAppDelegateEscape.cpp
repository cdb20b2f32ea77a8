// The delegate's keys and clicks outside the panel's own handling: the Escape hot key of a panel
// shown without the focus, the panel's event monitors and the default microphone's changes.

#include "app/MacAppDelegate.h"

#include "platform/HotKeyGrabber.h"
#include "platform/InputDeviceWatcher.h"
#include "platform/OutsideClickMonitor.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEventMonitor.h"
#include "talk/MacHotKey.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QTimer>

namespace {

// The identifier of the Escape hot key beside the talk shortcut's.
constexpr quint32 EscapeHotKeyIdentifier = 2;

}  // namespace

// Escape hot key -----------------------------------------------------------------------------------

MacHotKey& MacAppDelegate::escapeHotKey()
{
    // The key is built on first use and kept in m_escapeHotKey, so a later unregister reaches the
    // same object that was registered.
    if (!m_escapeHotKey) {
        MacHotKey::Settings settings;
        settings.escape = true;
        settings.keyCode = MacHotKey::EscapeKeyCode;
        settings.identifier = EscapeHotKeyIdentifier;
        settings.shortcutKey = MacTalkShortcutKey::rightOption;
        // The handler holds a QPointer instead of this, so an Escape that arrives once the
        // delegate is gone does nothing.
        const QPointer<MacAppDelegate> self(this);
        settings.handle = [self](bool pressed) {
            if (self)
                self->handleEscapeHotKey(pressed);
        };
        // The grabber factory is optional. Without one, settings.grabber keeps the value it was
        // constructed with.
        if (m_services.makeHotKeyGrabber)
            settings.grabber = m_services.makeHotKeyGrabber();
        m_escapeHotKey = std::make_unique<MacHotKey>(std::move(settings));
    }
    return *m_escapeHotKey;
}

// Hands m_shortcutEscape the two actions it needs on the system key. When to take or drop the key
// is decided later, through syncShortcutEscape and releaseShortcutEscape.
void MacAppDelegate::installShortcutEscape()
{
    const QPointer<MacAppDelegate> self(this);
    MacShortcutEscapeHooks hooks;
    hooks.registerHotKey = [self] {
        // With the delegate gone this reports false, the same answer as a failed registration.
        if (!self)
            return false;
        MacHotKey& key = self->escapeHotKey();
        // Both routes return a status in which 0 is success, and the comparison turns it into the
        // hook's bool. The key itself says which route it uses.
        return (key.usesHotKeyRegistration() ? key.registerHotKey() : key.installMonitors()) == 0;
    };
    hooks.unregister = [self] {
        if (self)
            self->escapeHotKey().unregister();
    };
    m_shortcutEscape.install(std::move(hooks));
}

// Takes a snapshot of what the Escape decision depends on. Phase and counting come in as arguments
// because a signal handler has just been handed the new value; the rest is read live from the
// panel, talk and the screen lock.
MacEscapeSituation MacAppDelegate::escapeSituation(MacTalkPhase phase, bool counting) const
{
    const CorvanePanel* panel = m_panelController.panel();
    MacEscapeSituation situation;
    situation.phase = phase;
    situation.counting = counting;
    situation.startedFromShortcut = m_talk.startedFromShortcut();
    // The panel may not exist yet. The two flags after this one are then false, so they need no
    // separate null case.
    situation.panelExists = panel != nullptr;
    situation.panelVisible = panel && panel->isVisible();
    situation.panelKey = panel && panel->isKey();
    situation.panelUnobstructed = m_panelController.panelUnobstructed();
    situation.screenKnownUnlocked = screenKnownUnlocked();
    return situation;
}

// An argument left out is read from m_talk. The countingChanged handler, for instance, passes
// nullopt and true: the phase is then the current one, and counting is true whatever
// m_talk.counting() says.
void MacAppDelegate::syncShortcutEscape(std::optional<MacTalkPhase> phase, std::optional<bool> counting)
{
    const MacEscapeSituation situation =
        escapeSituation(phase.value_or(m_talk.phase()), counting.value_or(m_talk.counting()));
    // The result says whether Escape turned out to be unavailable. Talk is told whether the key is
    // held in either case, before anything is done about a failure.
    const bool unavailable = m_shortcutEscape.sync(situation);
    m_talk.setShortcutEscapeHeld(m_shortcutEscape.active());
    // Deferred to the next turn of the event loop, because this often runs inside one of talk's
    // own signals and escapeUnavailable may cancel talk.
    if (unavailable)
        QTimer::singleShot(0, this, &MacAppDelegate::escapeUnavailable);
}

// Drops the key without looking at the situation, unlike syncShortcutEscape, and clears talk's
// flag with it so that the two agree.
void MacAppDelegate::releaseShortcutEscape()
{
    m_shortcutEscape.release();
    m_talk.setShortcutEscapeHeld(false);
}

void MacAppDelegate::escapeUnavailable()
{
    // The situation is read afresh, since it may have changed between the failed sync and this
    // deferred call. If the key no longer matters, talk goes on undisturbed.
    if (!m_shortcutEscape.escapeUnavailable(escapeSituation(m_talk.phase(), m_talk.counting())))
        return;
    // Cancel comes before the notice, so that a phase change it raises has already passed through
    // m_presentation when the text is set.
    m_talk.cancel();
    m_presentation.setInlineNotice(localized("Open Corvane to talk. Escape is unavailable."));
}

// Receives both the press and the release. m_shortcutEscape picks the action from the situation at
// this moment, not from the one in which the key was registered.
void MacAppDelegate::handleEscapeHotKey(bool pressed)
{
    switch (m_shortcutEscape.escapeAction(pressed, escapeSituation(m_talk.phase(), m_talk.counting()))) {
    case MacShortcutEscape::EscapeAction::none:
        break;
    case MacShortcutEscape::EscapeAction::pauseAutoSend:
        m_talk.pauseAutoSend();
        break;
    case MacShortcutEscape::EscapeAction::cancel:
        m_talk.cancel();
        break;
    }
}

// Event monitors -----------------------------------------------------------------------------------

void MacAppDelegate::installEventMonitors()
{
    m_keyMonitor = std::make_unique<MacPanelEventMonitor>(m_presentation, m_appearance, m_panelController.pointerDispatch());
    // The hooks below share this guarded pointer. Once the delegate is gone they answer null or
    // false, or do nothing.
    const QPointer<MacAppDelegate> self(this);
    MacPanelMonitorHooks hooks;
    hooks.panel = [self] { return self ? self->m_panelController.panel() : nullptr; };
    hooks.clickThroughAllowed = [self] { return self && self->m_panelController.panelClickThroughAllowed(); };
    hooks.panelIgnoresPointerAt = [self](QPoint globalPosition) {
        // With click-through off or no panel, the panel takes the pointer everywhere, so the
        // answer is false.
        if (!self || !self->m_panelClickThrough.active || !self->m_panelController.panel())
            return false;
        const std::optional<QRegion>& shape = self->m_panelClickThrough.appliedShape();
        // The region is in the panel's own coordinates, so the global point is mapped first. With
        // a region covering x 0 to 299 and y 0 to 199, a point mapped to (310, 50) gives true and
        // one at (10, 10) gives false. Without an applied region the answer is false.
        return shape && !shape->contains(self->m_panelController.panel()->mapFromGlobal(globalPosition));
    };
    hooks.pauseAutoSend = [self] {
        if (self)
            self->m_talk.pauseAutoSend();
    };
    hooks.releaseShortcutEscape = [self] {
        if (self)
            self->releaseShortcutEscape();
    };
    hooks.escapeTalkShortcut = [self] { return self && self->m_talk.escapeWithShortcutHeld(); };
    hooks.cancelSelectedThreadVoice = [self] {
        MacThreadModel* model = self ? self->threads().selectedModel() : nullptr;
        // False tells the monitor that there was nothing to cancel: no selected thread, or one
        // with neither a recorder nor a voice.
        if (!model || (!model->recorder() && !model->voice()))
            return false;
        model->cancelVoice();
        return true;
    };
    hooks.canNavigateFromMenu = [self] { return self && self->m_statusItem && self->m_statusItem->canNavigateFromMenu(); };
    hooks.activatePanel = [self] {
        CorvanePanel* panel = self ? self->m_panelController.panel() : nullptr;
        if (!panel)
            return;
        // The passive state is cleared before activation is asked for, so the window is already an
        // ordinary one when the focus request is made.
        panel->setPassive(false);
        panel->activateWindow();
    };
    // The hooks go in before the filter, so the first event the filter sees already finds them.
    m_keyMonitor->install(std::move(hooks));
    m_keyMonitor->installFilter();
    if (OutsideClickMonitor* outside = m_services.outsideClicks) {
        // The monitor is the connection's context object, so Qt drops the connection when the
        // monitor is destroyed and the raw pointer in the lambda is not used after that.
        connect(outside, &OutsideClickMonitor::pressed, m_keyMonitor.get(),
                [monitor = m_keyMonitor.get()](QPoint position, Qt::MouseButton, OutsideClickMonitor::Target target) {
                    monitor->handleOutsideClick(position, target);
                });
        // Started after the connection is made, so that no early press goes unheard.
        outside->start();
    }
}

void MacAppDelegate::removeEventMonitors()
{
    // Stops the flow of events but keeps the monitor object and its connection. Either part may be
    // missing, when installation did not run or the service is not provided.
    if (m_keyMonitor)
        m_keyMonitor->removeFilter();
    if (m_services.outsideClicks)
        m_services.outsideClicks->stop();
}

// Default microphone -------------------------------------------------------------------------------

void MacAppDelegate::installInputListener()
{
    if (!m_services.inputDevices)
        return;
    connect(m_services.inputDevices, &InputDeviceWatcher::defaultInputChanged, this,
            &MacAppDelegate::inputDeviceChanged);
    // Thread dictation starts and ends within the threads model, so its changes must re-evaluate
    // the watch. Talk reaches the same method through talkPhaseChanged.
    connect(&threads(), &MacThreadsModel::changed, this, &MacAppDelegate::syncInputWatch);
    // Covers a capture that was already running before the connections were made.
    syncInputWatch();
}

void MacAppDelegate::removeInputListener()
{
    if (!m_services.inputDevices)
        return;
    // The null signal and slot cut every connection from the watcher to this delegate. The next
    // call names its slot instead, which leaves other connections from the threads model in place.
    disconnect(m_services.inputDevices, nullptr, this, nullptr);
    disconnect(&threads(), &MacThreadsModel::changed, this, &MacAppDelegate::syncInputWatch);
    m_services.inputDevices->setWatching(false);
}

// The default input matters only while something records from it.
void MacAppDelegate::syncInputWatch()
{
    // After termination a late signal from talk or the threads leaves the watch as it is, so it
    // cannot switch back on what removeInputListener has turned off.
    if (m_services.inputDevices && !m_terminated)
        m_services.inputDevices->setWatching(m_talk.isMicFlowActive() || dictating());
}

// A capture keeps recording from the device it opened; a new default would go unheard.
void MacAppDelegate::inputDeviceChanged()
{
    // Talk and thread dictation are separate captures, so each is tested on its own and a change
    // of device can end both.
    if (m_talk.isMicFlowActive())
        m_talk.cancel();
    if (dictating())
        threads().cancelAllVoice();
}
