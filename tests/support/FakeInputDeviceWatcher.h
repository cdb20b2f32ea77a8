#pragma once

#include "platform/InputDeviceWatcher.h"

// A default-input watcher whose changes tests make.
class FakeInputDeviceWatcher final : public InputDeviceWatcher {
    Q_OBJECT

public:
    using InputDeviceWatcher::InputDeviceWatcher;

    void changeDefault() { Q_EMIT defaultInputChanged(); }
};
