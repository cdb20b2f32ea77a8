#include "platform/ApplicationModifierKeyMonitor.h"

#include "platform/detail/ModifierKeysyms.h"

#include <QGuiApplication>
#include <QKeyEvent>

ApplicationModifierKeyMonitor::~ApplicationModifierKeyMonitor()
{
    stop();
}

bool ApplicationModifierKeyMonitor::start()
{
    if (m_running)
        return true;
    if (!qGuiApp)
        return false;
    qGuiApp->installEventFilter(this);
    m_stateConnection =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                setHeld({});
        });
    m_running = true;
    return true;
}

void ApplicationModifierKeyMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (qGuiApp)
        qGuiApp->removeEventFilter(this);
    disconnect(m_stateConnection);
    m_held = {};
}

bool ApplicationModifierKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A key event reaches its window once, and then each widget it is passed on to.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType())
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const std::uint32_t keysym = key->nativeVirtualKey();
    if (!keysyms::isModifier(keysym)) {
        if (type == QEvent::KeyPress && keysym == keysyms::Escape)
            Q_EMIT escapePressed();
        else if (type == QEvent::KeyPress)
            Q_EMIT keyPressed();
        return false;
    }
    // Only this application's keys are seen, so AltGr stands for right Option on any layout.
    const ModifierKeys modifiers = keysym == keysyms::Level3Shift ? ModifierKeys(ModifierKey::rightOption)
                                                                  : keysyms::modifiersOf(keysym);
    if (modifiers)
        setHeld(type == QEvent::KeyPress ? m_held | modifiers : m_held & ~modifiers);
    return false;
}

void ApplicationModifierKeyMonitor::setHeld(ModifierKeys held)
{
    if (held == m_held)
        return;
    m_held = held;
    Q_EMIT modifierKeyChanged(held);
}
