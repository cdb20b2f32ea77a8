#pragma once

#include "platform/ScreenLockProbe.h"

// A lock probe whose answers tests set; it counts reads, and answers each read when the test
// calls answer() (or at once when answersAtOnce is set).
class FakeScreenLockProbe final : public ScreenLockProbe {
    Q_OBJECT

public:
    using ScreenLockProbe::ScreenLockProbe;

    std::optional<bool> sessionLocked() const override { return locked; }
    std::optional<bool> screenSaverRunning() const override { return screenSaver; }
    void probe() override
    {
        ++probes;
        if (answersAtOnce)
            Q_EMIT probed();
    }
    void answer() { Q_EMIT probed(); }
    void fire(SessionEvent event) { Q_EMIT sessionEvent(event); }

    std::optional<bool> locked = false;
    std::optional<bool> screenSaver = false;
    bool answersAtOnce = false;
    int probes = 0;
};
