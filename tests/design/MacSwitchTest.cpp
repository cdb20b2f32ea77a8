#include "design/MacSwitch.h"

#include "ControlHarness.h"

#include <QAccessibleActionInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Owns the value, as a settings model would, and writes every flip back.
class MacSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_switch = new MacSwitch(u"Show captions"_s, m_window.root());
        m_switch->move(10, 10);
        m_switch->resize(m_switch->sizeHint());
        QObject::connect(m_switch, &MacSwitch::flipped, m_switch, [this](bool on) {
            ++m_flips;
            m_switch->setOn(on);
        });
        m_window.show();
    }

    QPoint labelPoint() const { return QPoint(int(m_switch->hitArea().left()) + 4, m_switch->height() / 2); }
    QPoint trackPoint() const { return m_switch->trackRect().center().toPoint(); }
    QColor ink(qreal opacity) const { return withOpacity(m_switch->environment().colour(MacPalette::ink), opacity); }

    ControlWindow m_window;
    MacSwitch* m_switch = nullptr;
    int m_flips = 0;
};

}  // namespace

TEST_F(MacSwitchTest, clickOnTrackOrLabelFlips)
{
    QTest::mouseClick(m_switch, Qt::LeftButton, {}, trackPoint());
    EXPECT_TRUE(m_switch->isOn());
    QTest::mouseClick(m_switch, Qt::LeftButton, {}, labelPoint());
    EXPECT_FALSE(m_switch->isOn());
    EXPECT_EQ(m_flips, 2);
}

TEST_F(MacSwitchTest, pressReleasedOutsideDoesNotFlip)
{
    QTest::mousePress(m_switch, Qt::LeftButton, {}, trackPoint());
    EXPECT_TRUE(m_switch->showsPressedLook());
    QTest::mouseMove(m_switch, QPoint(m_switch->width() + 20, 0));
    QTest::mouseRelease(m_switch, Qt::LeftButton, {}, QPoint(m_switch->width() + 20, 0));
    EXPECT_EQ(m_flips, 0);
    EXPECT_FALSE(m_switch->showsPressedLook());
}

TEST_F(MacSwitchTest, aPressThatLosesItsReleaseLosesItsLook)
{
    QTest::mousePress(m_switch, Qt::LeftButton, {}, trackPoint());
    m_window.root()->hide();
    m_window.show();
    EXPECT_FALSE(m_switch->showsPressedLook());
    QTest::mouseMove(m_switch, trackPoint());
    EXPECT_FALSE(m_switch->showsPressedLook());
    QTest::mouseRelease(m_window.root(), Qt::LeftButton, {}, QPoint(1, 1));

    QTest::mousePress(m_switch, Qt::LeftButton, {}, trackPoint());
    moveWithoutButtons(m_switch, trackPoint());  // the release went elsewhere
    EXPECT_FALSE(m_switch->showsPressedLook());
    QTest::mouseRelease(m_switch, Qt::LeftButton, {}, trackPoint());
    EXPECT_EQ(m_flips, 0);
}

TEST_F(MacSwitchTest, spaceAndReturnFlipOnKeyDownAndRepeat)
{
    pressKey(m_switch, Qt::Key_Space);
    EXPECT_TRUE(m_switch->isOn());
    pressKey(m_switch, Qt::Key_Space, true);
    pressKey(m_switch, Qt::Key_Space, true);
    EXPECT_TRUE(m_switch->isOn());
    pressKey(m_switch, Qt::Key_Return);
    pressKey(m_switch, Qt::Key_Enter);
    EXPECT_EQ(m_flips, 5);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(m_switch, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(MacSwitchTest, disabledSwitchIgnoresEverything)
{
    m_switch->setFocus();
    m_switch->setEnabled(false);
    EXPECT_FALSE(m_switch->hasFocus());
    QTest::mouseClick(m_switch, Qt::LeftButton, {}, trackPoint());
    pressKey(m_switch, Qt::Key_Space);
    pressKey(m_switch, Qt::Key_Return);
    m_switch->flip();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_switch);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(m_flips, 0);

    m_switch->setFocus();
    EXPECT_FALSE(m_switch->hasFocus());
    m_window.provide<MacForcedStateKey>(MacControlState::pressed);
    EXPECT_FALSE(m_switch->showsPressedLook());
    EXPECT_EQ(argb(m_switch->trackColour()), argb(ink(0.13)));
}

TEST_F(MacSwitchTest, trackColourByState)
{
    EXPECT_EQ(argb(m_switch->trackColour()), argb(ink(0.13)));
    QTest::mouseMove(m_switch, labelPoint());
    EXPECT_FALSE(m_switch->isHoveringTrack());  // the label alone is no hover
    QTest::mouseMove(m_switch, trackPoint());
    EXPECT_TRUE(m_switch->isHoveringTrack());
    EXPECT_EQ(argb(m_switch->trackColour()), argb(ink(0.18)));
    QTest::mousePress(m_switch, Qt::LeftButton, {}, trackPoint());
    EXPECT_EQ(argb(m_switch->trackColour()), argb(ink(0.24)));
    QTest::mouseRelease(m_switch, Qt::LeftButton, {}, trackPoint());

    const MacTheme::Swatches& swatches = MacTheme::defaultTheme().swatches;
    EXPECT_TRUE(m_switch->isOn());
    EXPECT_EQ(argb(m_switch->trackColour()), argb(m_switch->environment().colour(swatches.accent)));
    m_window.provide<MacForcedStateKey>(MacControlState::pressed);
    EXPECT_EQ(argb(m_switch->trackColour()), argb(m_switch->environment().colour(swatches.accentPressed)));

    m_window.provide<MacThemeKey>(MacTheme::make(u"#E1FF42", false, false, false));
    EXPECT_EQ(argb(m_switch->trackColour()), argb(ink(1)));
}

TEST_F(MacSwitchTest, forcedHoverTintsTheOffTrack)
{
    m_window.provide<MacForcedStateKey>(MacControlState::hover);
    EXPECT_EQ(argb(m_switch->trackColour()), argb(ink(0.18)));
}

TEST_F(MacSwitchTest, knobAnimatesUnlessLowResource)
{
    m_switch->setOn(true);
    EXPECT_LT(m_switch->knobTravel(), 1);  // still on its way
    m_window.provide<MacLowResourceKey>(true);
    m_switch->setOn(false);
    EXPECT_EQ(m_switch->knobTravel(), 0);
    m_switch->setOn(true);
    EXPECT_EQ(m_switch->knobTravel(), 1);
    EXPECT_DOUBLE_EQ(m_switch->knobRect().right(), m_switch->trackRect().right() - 2);
}

TEST_F(MacSwitchTest, metricsFollowTheScale)
{
    struct Case {
        const char* name;
        double scale;
        QSizeF track;
        qreal spacing;
    };
    const Case cases[] = {
        {"unscaled", 1, {34, 20}, 10},
        {"larger", 1.25, {42.5, 25}, 12.5},
        {"smaller", 0.85, {29, 17}, 8.5},
    };
    m_window.provide<MacLowResourceKey>(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_window.provide<MacUIScaleKey>(c.scale);
        m_switch->resize(m_switch->sizeHint());
        EXPECT_EQ(m_switch->trackRect().size(), c.track);
        EXPECT_DOUBLE_EQ(m_switch->knobRect().height(), c.track.height() - 4);
        const qreal labelWidth = m_switch->hitArea().width() - c.track.width();
        EXPECT_GT(labelWidth, c.spacing);
        EXPECT_EQ(m_switch->focusRingRect(), m_switch->trackRect().adjusted(-2.5, -2.5, 2.5, 2.5));
    }
}

TEST_F(MacSwitchTest, accessibilityReadsToggleAndValue)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_switch);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Show captions");
    EXPECT_EQ(accessible->text(QAccessible::Value), u"Off");
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(m_switch->isOn());
    EXPECT_EQ(accessible->text(QAccessible::Value), u"On");
    EXPECT_TRUE(accessible->state().checked);
}
