#pragma once

#include "platform/InputDeviceWatcher.h"

// A default-input watcher whose changes tests make; like the real one, it tells a change only
// while it watches.
class FakeInputDeviceWatcher final : public InputDeviceWatcher {
    Q_OBJECT

public:
    using InputDeviceWatcher::InputDeviceWatcher;

    void setWatching(bool watching) override { m_watching = watching; }
    bool watching() const { return m_watching; }

    void changeDefault()
    {
        if (m_watching)
            Q_EMIT defaultInputChanged();
    }

private:
    bool m_watching = false;
};
