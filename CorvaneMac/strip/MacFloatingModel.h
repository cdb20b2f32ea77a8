#pragma once

#include <QObject>

#include <functional>

// The actions the floating panel's content calls; each does nothing until its controller installs
// them.
struct MacFloatingModelHooks {
    std::function<void()> face = [] {};
    std::function<void()> togglePin = [] {};
    std::function<void()> toggleSize = [] {};
    std::function<void()> openCorvane = [] {};
    std::function<void()> close = [] {};
};

// What the floating panel's content observes of its window, and the actions it calls. Main thread
// only. Every published field announces each change (never an unchanged value).
class MacFloatingModel final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The window is visible and not covered.
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);
    // The pointer is over the panel.
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // The window is the key window.
    bool key() const { return m_key; }
    void setKey(bool key);

    // Replaces every hook at once.
    void install(MacFloatingModelHooks hooks) { m_hooks = std::move(hooks); }
    const MacFloatingModelHooks& hooks() const { return m_hooks; }

Q_SIGNALS:
    void onScreenChanged(bool onScreen);
    void hoveringChanged(bool hovering);
    void keyChanged(bool key);

private:
    MacFloatingModelHooks m_hooks;
    bool m_onScreen = false;
    bool m_hovering = false;
    bool m_key = false;
};
