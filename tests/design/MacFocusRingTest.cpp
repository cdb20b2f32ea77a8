#include "design/MacFocusRing.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

TEST(MacFocusRing, onlyFocusTheKeyboardBroughtShowsARing)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    EXPECT_FALSE(MacFocusRing::shows(*first));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(MacFocusRing::shows(*first)) << "focus the window took as it opened";

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(MacFocusRing::shows(*second)) << "Tab";
    EXPECT_FALSE(MacFocusRing::shows(*first)) << "no focus, no ring";

    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(MacFocusRing::shows(*first)) << "a click";

    QTest::keyClick(first, Qt::Key_A);
    second->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(MacFocusRing::shows(*second)) << "moved by the program right after a key";
    QTest::mouseClick(second, Qt::LeftButton);
    first->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(MacFocusRing::shows(*first)) << "moved by the program after a click";
}
