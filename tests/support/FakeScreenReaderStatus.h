#pragma once

#include "platform/ScreenReaderStatus.h"

// A screen reader that tests turn on and off.
class FakeScreenReaderStatus final : public ScreenReaderStatus {
    Q_OBJECT

public:
    using ScreenReaderStatus::ScreenReaderStatus;

    bool running() const override { return m_running; }
    void setRunning(bool running)
    {
        if (running == m_running)
            return;
        m_running = running;
        Q_EMIT runningChanged(running);
    }

private:
    bool m_running = false;
};
