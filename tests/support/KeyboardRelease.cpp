#include "support/KeyboardRelease.h"

#include <QTest>
#include <QWindow>

void KeyboardRelease::OnTestEnd(const ::testing::TestInfo&)
{
    // A window-system event with no modifiers is what resets the record; an unshown window takes it.
    QWindow window;
    QTest::keyRelease(&window, Qt::Key_Control, Qt::NoModifier);
}
