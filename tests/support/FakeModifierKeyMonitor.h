#pragma once

#include "platform/ModifierKeyMonitor.h"

// A keyboard monitor whose keys tests press: it reports only while started, refuses to start or
// follows only the application's own keys when told to, and can lose a release, as a desktop that
// never reported it would.
class FakeModifierKeyMonitor final : public ModifierKeyMonitor {
    Q_OBJECT

public:
    using ModifierKeyMonitor::ModifierKeyMonitor;

    bool start() override
    {
        ++starts;
        running = !refuses;
        return running;
    }
    void stop() override { running = false; }
    bool followsOtherApplications() const override { return otherApplications; }
    ModifierKeys heldModifiers() override { return held; }

    void press(ModifierKey key) { change(held | key); }
    void release(ModifierKey key) { change(held & ~ModifierKeys(key)); }
    // Any key but a modifier.
    void typeKey()
    {
        if (running)
            Q_EMIT keyPressed();
    }
    void typeEscape()
    {
        if (running)
            Q_EMIT escapePressed();
    }
    // The key goes up unreported.
    void loseRelease(ModifierKey key) { held &= ~ModifierKeys(key); }

    bool refuses = false;
    // False: only the application's own keys are seen.
    bool otherApplications = true;
    bool running = false;
    int starts = 0;
    ModifierKeys held;

private:
    void change(ModifierKeys now)
    {
        held = now;
        if (running)
            Q_EMIT modifierKeyChanged(held);
    }
};
