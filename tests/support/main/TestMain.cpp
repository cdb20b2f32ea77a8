#include "design/MacScrollBarStyle.h"
#include "platform/TestProcess.h"
#include "support/KeyboardRelease.h"
#include "support/TaskEnding.h"
#include "support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    markTestProcess();
    TestEnvironment environment;
    QApplication app(argc, argv);
    // A steady text caret: a render compared with another never catches it mid-blink.
    QApplication::setCursorFlashTime(0);
    // Views are drawn in the application's own style.
    QApplication::setStyle(new MacScrollBarStyle);
    auto* taskEnding = new TaskEnding;  // owned by the listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(taskEnding);
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeyboardRelease);
    const int result = RUN_ALL_TESTS();
    return result != 0 || taskEnding->leftTasksRunning() ? 1 : 0;
}
