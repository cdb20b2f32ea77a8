#pragma once

#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>

// The actions the strip's content calls; each does nothing until its controller installs them.
struct MacStripModelHooks {
    std::function<void()> talk = [] {};
    std::function<void()> expand = [] {};
    std::function<void()> pin = [] {};
    // The content's interactive rectangles, top-left origin.
    std::function<void(const QList<QRectF>& regions)> regions = [](const QList<QRectF>&) {};
};

// What the strip's content observes of its window, and the actions it calls. Main thread only.
// Every published field announces each change (never an unchanged value).
class MacStripModel final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The window is visible and not covered.
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);
    // The pointer is over the strip.
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // The strip window is the key window.
    bool key() const { return m_key; }
    void setKey(bool key);
    // The pinned flag the strip shares with the panel.
    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);

    // Replaces every hook at once.
    void install(MacStripModelHooks hooks) { m_hooks = std::move(hooks); }
    const MacStripModelHooks& hooks() const { return m_hooks; }

Q_SIGNALS:
    void onScreenChanged(bool onScreen);
    void hoveringChanged(bool hovering);
    void keyChanged(bool key);
    void pinnedChanged(bool pinned);

private:
    MacStripModelHooks m_hooks;
    bool m_onScreen = false;
    bool m_hovering = false;
    bool m_key = false;
    bool m_pinned = false;
};
