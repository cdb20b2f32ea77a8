#pragma once

#include "support/PrivateSessionBus.h"

#include <QTemporaryDir>

#include <memory>

// Gives a test process its own home and XDG folders in a temporary directory, and Qt's offscreen
// platform unless the test run asks for a real X server (CORVANE_TEST_QPA=xcb), and a session bus
// of its own when the run asks for one (CORVANE_TEST_PRIVATE_BUS=1). Must exist before the
// QApplication.
class TestEnvironment {
public:
    TestEnvironment();

    QString home() const { return m_root.path(); }
    // The run's own session bus, when it asked for one and it started.
    static bool hasPrivateBus();

private:
    QTemporaryDir m_root;
    std::unique_ptr<PrivateSessionBus> m_bus;
};
