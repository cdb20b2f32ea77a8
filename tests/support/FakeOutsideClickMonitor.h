#pragma once

#include "platform/OutsideClickMonitor.h"

// An outside-click monitor whose presses tests make.
class FakeOutsideClickMonitor final : public OutsideClickMonitor {
    Q_OBJECT

public:
    using OutsideClickMonitor::OutsideClickMonitor;

    bool start() override
    {
        running = true;
        return true;
    }
    void stop() override { running = false; }

    void click(QPoint globalPosition, Qt::MouseButton button = Qt::LeftButton)
    {
        if (running)
            Q_EMIT pressed(globalPosition, button);
    }

    bool running = false;
};
