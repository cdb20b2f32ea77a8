#include "design/MacGradientSlider.h"

#include "ControlHarness.h"

#include <QAccessibleActionInterface>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A slider whose track area is 218 wide, so the knob (18) travels 200 points.
class MacGradientSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_slider = new MacGradientSlider(u"Hue"_s, m_window.root());
        m_slider->setRange(0, 100);
        m_slider->setValue(50);
        m_slider->move(10, 10);
        m_slider->resize(224, m_slider->sizeHint().height());
        QObject::connect(m_slider, &MacGradientSlider::changeRequested, m_slider, [this](int value) {
            m_requests.append(value);
            m_slider->setValue(value);
        });
        m_window.show();
    }

    // The point at fraction of the knob's travel, measured from its centre at the lowest value.
    QPoint at(qreal fraction) const
    {
        const QRectF area = m_slider->trackArea();
        return QPointF(area.left() + 9 + 200 * fraction, area.center().y()).toPoint();
    }

    ControlWindow m_window;
    MacGradientSlider* m_slider = nullptr;
    QList<int> m_requests;
};

}  // namespace

TEST_F(MacGradientSliderTest, clickJumpsAndDragFollows)
{
    ASSERT_DOUBLE_EQ(m_slider->trackArea().width(), 218);
    QTest::mousePress(m_slider, Qt::LeftButton, {}, at(0.3));
    QTest::mouseMove(m_slider, at(0.8));
    QTest::mouseMove(m_slider, at(0.8) + QPoint(0, 40));  // off the track still follows the drag
    QTest::mouseMove(m_slider, at(0.9));
    QTest::mouseRelease(m_slider, Qt::LeftButton, {}, at(0.9));
    QTest::mouseMove(m_slider, at(0.1));  // after the release nothing follows
    EXPECT_EQ(m_requests, (QList<int>{30, 80, 90}));
    EXPECT_DOUBLE_EQ(m_slider->knobRect().left(), m_slider->trackArea().left() + 180);
}

// The release of a drag can go elsewhere; the slider must not go on writing values as the pointer
// passes over it.
TEST_F(MacGradientSliderTest, aDragThatLosesItsReleaseEnds)
{
    struct Case {
        const char* name;
        std::function<void()> loseTheRelease;
        bool buttonStillHeld;
    };
    const Case cases[] = {
        {"windowHidden", [this] { m_window.root()->hide(); m_window.show(); }, true},
        {"disabled", [this] { m_slider->setEnabled(false); m_slider->setEnabled(true); }, true},
        {"releasedElsewhere", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_slider->setValue(50);
        m_requests.clear();
        QTest::mousePress(m_slider, Qt::LeftButton, {}, at(0.3));
        c.loseTheRelease();
        if (c.buttonStillHeld)
            QTest::mouseMove(m_slider, at(0.7));
        else
            moveWithoutButtons(m_slider, at(0.7));
        moveWithoutButtons(m_slider, at(0.9));
        EXPECT_EQ(m_requests, QList<int>{30});
        QTest::mouseRelease(m_window.root(), Qt::LeftButton, {}, QPoint(1, 1));
    }
}

TEST_F(MacGradientSliderTest, endsClampAndUnchangedValuesAreNotReported)
{
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(0.5));  // rounds to the value shown
    EXPECT_TRUE(m_requests.isEmpty());
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(0) - QPoint(5, 0));
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(0));
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(1) + QPoint(5, 0));
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(1));
    EXPECT_EQ(m_requests, (QList<int>{0, 100}));
}

TEST_F(MacGradientSliderTest, arrowsStepAndAreAlwaysHandled)
{
    pressKey(m_slider, Qt::Key_Right);
    pressKey(m_slider, Qt::Key_Right, true);
    pressKey(m_slider, Qt::Key_Left);
    EXPECT_EQ(m_requests, (QList<int>{51, 52, 51}));

    m_slider->setValue(100);
    QKeyEvent pastTop(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(m_slider, &pastTop);
    EXPECT_TRUE(pastTop.isAccepted());
    m_slider->setValue(0);
    QKeyEvent pastBottom(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(m_slider, &pastBottom);
    EXPECT_TRUE(pastBottom.isAccepted());
    EXPECT_EQ(m_requests.size(), 3);
}

TEST_F(MacGradientSliderTest, equalEndsNeverAskForAChange)
{
    m_slider->setRange(5, 5);
    m_slider->setValue(5);
    EXPECT_DOUBLE_EQ(m_slider->knobRect().left(), m_slider->trackArea().left());
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(0.7));
    pressKey(m_slider, Qt::Key_Right);
    pressKey(m_slider, Qt::Key_Left);
    m_slider->setValue(9);  // even a value outside the range stays put
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(0.2));
    pressKey(m_slider, Qt::Key_Left);
    EXPECT_TRUE(m_requests.isEmpty());
}

TEST_F(MacGradientSliderTest, disabledSliderIgnoresInput)
{
    m_slider->setEnabled(false);
    QTest::mouseClick(m_slider, Qt::LeftButton, {}, at(0.9));
    pressKey(m_slider, Qt::Key_Right);
    EXPECT_TRUE(m_requests.isEmpty());
}

TEST_F(MacGradientSliderTest, hoverTracksTheTrackArea)
{
    QTest::mouseMove(m_slider, at(0.2));
    EXPECT_TRUE(m_slider->isHovering());
    QTest::mouseMove(m_slider, m_slider->titleRow().center().toPoint());
    EXPECT_FALSE(m_slider->isHovering());
}

TEST_F(MacGradientSliderTest, metricsFollowTheScale)
{
    m_window.provide<MacUIScaleKey>(1.25);
    EXPECT_DOUBLE_EQ(m_slider->knobRect().width(), 22.5);
    EXPECT_DOUBLE_EQ(m_slider->trackArea().height(), 27.5);
    EXPECT_DOUBLE_EQ(m_slider->barRect().height(), 7.5);
    EXPECT_DOUBLE_EQ(m_slider->trackArea().top() - m_slider->titleRow().bottom(), 7.5);
    EXPECT_DOUBLE_EQ(m_slider->focusRingRect().width(), 28.5);
    EXPECT_EQ(m_slider->focusRingRect().center(), m_slider->knobRect().center());
    // The gradient runs from the knob's centre at the lowest value to its centre at the highest.
    EXPECT_DOUBLE_EQ(m_slider->barRect().left(), m_slider->trackArea().left() + 11.25);
    EXPECT_DOUBLE_EQ(m_slider->barRect().right(), m_slider->trackArea().right() - 11.25);
}

TEST_F(MacGradientSliderTest, accessibilityAdjustsLikeTheArrows)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(m_slider);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Hue");
    EXPECT_EQ(accessible->text(QAccessible::Value), u"50");
    m_slider->setValueText(u"50%"_s);
    EXPECT_EQ(accessible->text(QAccessible::Value), u"50%");

    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(m_requests, (QList<int>{51, 50, 49}));

    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    value->setCurrentValue(250);
    EXPECT_EQ(m_requests.last(), 100);
}
