#pragma once

#include <QTemporaryDir>

// Gives a test process its own home and XDG folders in a temporary directory, and Qt's offscreen
// platform unless the test run asks for a real X server (CORVANE_TEST_QPA=xcb). Must exist before
// the QApplication.
class TestEnvironment {
public:
    TestEnvironment();

    QString home() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};
