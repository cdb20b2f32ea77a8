#pragma once

#include "platform/CompositingWatcher.h"

// A compositor that tests start and stop.
class FakeCompositingWatcher final : public CompositingWatcher {
    Q_OBJECT

public:
    explicit FakeCompositingWatcher(bool running = true) : m_active(running) {}

    bool active() const override { return m_active; }
    void setRunning(bool running)
    {
        if (running == m_active)
            return;
        m_active = running;
        Q_EMIT activeChanged(running);
    }

private:
    bool m_active;
};
