/*
 * Turns a test's click() into the monitor's pressed signal, but just while start() has been called
 * and stop() has not; a click outside that span is dropped silently.
 */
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

    void click(QPoint globalPosition, Qt::MouseButton button = Qt::LeftButton, Target target = Target::elsewhere)
    {
        if (running)
            Q_EMIT pressed(globalPosition, button, target);
    }

    bool running = false;
};
