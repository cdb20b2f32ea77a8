#pragma once

#include "platform/PointerMotionMonitor.h"

// Pointer motion that tests report through moved(); counts who is watching.
class FakePointerMotionMonitor final : public PointerMotionMonitor {
    Q_OBJECT

public:
    bool start() override
    {
        ++watchers;
        return true;
    }
    void stop() override { --watchers; }

    int watchers = 0;
};
