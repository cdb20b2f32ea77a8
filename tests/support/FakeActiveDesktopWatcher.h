#pragma once

#include "platform/ActiveDesktopWatcher.h"

// An active-desktop watcher whose desktop switches tests make.
class FakeActiveDesktopWatcher final : public ActiveDesktopWatcher {
    Q_OBJECT

public:
    using ActiveDesktopWatcher::ActiveDesktopWatcher;

    void switchDesktop() { Q_EMIT activeDesktopChanged(); }
};
