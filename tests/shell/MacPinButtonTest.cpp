/*
 * Checks a pin button that stays invisible and lets clicks through until it is revealed, and that
 * shows its pinned state by turning and by its names. Two tests switch animation off through a
 * value written on the root widget, so results can be read at once; the last leaves motion on and
 * waits for the end value.
 */
#include "shell/MacPinButton.h"

#include "design/MacEnvironmentKeys.h"
#include "support/WaitUntil.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacPinButton, hiddenAndUnclickableUntilRevealed)
{
    QWidget root;
    MacEnvironment::write<MacLowResourceKey>(&root, true);
    auto* pin = new MacPinButton(u"pin"_s, &root);
    int clicks = 0;
    QObject::connect(pin, &QAbstractButton::clicked, [&] { ++clicks; });
    root.show();

    EXPECT_EQ(pin->shownOpacity(), 0);
    EXPECT_EQ(pin->face().label.alphaF(), 0);
    EXPECT_TRUE(pin->testAttribute(Qt::WA_TransparentForMouseEvents));

    pin->setRevealed(true);
    EXPECT_EQ(pin->shownOpacity(), 1) << "low resource: no animation";
    EXPECT_GT(pin->face().label.alphaF(), 0);
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // A widget only has the focus in an active window, so the check below needs the window
    // activated first.
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    pin->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pin->hasFocus());
    pin->setRevealed(false);
    EXPECT_FALSE(pin->hasFocus()) << "a hidden pin keeps neither the keyboard nor a ring";
    EXPECT_EQ(pin->focusPolicy(), Qt::NoFocus);
}

TEST(MacPinButton, pinStateTurnsThePinAndNamesIt)
{
    QWidget root;
    MacEnvironment::write<MacLowResourceKey>(&root, true);
    MacPinButton pin(u"pin"_s, &root);
    EXPECT_EQ(pin.shownTurn(), 35);
    EXPECT_EQ(pin.accessibleName(), u"Pin on top"_s);
    EXPECT_EQ(pin.toolTip(), u"Pin: keep on top where you put it"_s);
    EXPECT_FALSE(pin.isSelected());

    pin.setPinned(true);
    EXPECT_EQ(pin.shownTurn(), 0);
    EXPECT_EQ(pin.accessibleName(), u"Unpin"_s);
    EXPECT_EQ(pin.accessibleDescription(), u"Pinned"_s);
    EXPECT_EQ(pin.toolTip(), u"Unpin: close when you click elsewhere"_s);
}

TEST(MacPinButton, revealAnimatesWhenMotionIsOn)
{
    MacPinButton pin(u"pin"_s);
    pin.setRevealed(true);
    // Read straight after the call, before the event loop has run, so the fade can't have
    // finished.
    EXPECT_LT(pin.shownOpacity(), 1);
    EXPECT_TRUE(waitUntil([&] { return pin.shownOpacity() == 1; }));
}
