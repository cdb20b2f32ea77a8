#pragma once

#include "platform/ModifierKeyMonitor.h"

// The keys typed in this application's own windows, for a desktop that lets no application follow
// the others' keys (a Wayland session without XWayland). Keys are told apart by the keysym the
// platform passes with each key event: right Option is the key that gives Alt_R or AltGr
// (ISO_Level3_Shift), right Command the key that gives Super_R. Once the application loses the
// focus its keys are no longer seen, so every modifier key then counts as released.
class ApplicationModifierKeyMonitor final : public ModifierKeyMonitor {
    Q_OBJECT

public:
    using ModifierKeyMonitor::ModifierKeyMonitor;
    ~ApplicationModifierKeyMonitor() override;

    bool start() override;
    void stop() override;
    bool followsOtherApplications() const override { return false; }
    ModifierKeys heldModifiers() override { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHeld(ModifierKeys held);

    bool m_running = false;
    ModifierKeys m_held;
    QMetaObject::Connection m_stateConnection;
};
