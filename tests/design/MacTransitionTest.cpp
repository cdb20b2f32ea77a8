#include "design/MacTransition.h"

#include "support/PaintFaults.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A red part on a white parent that is on screen.
class Solid final : public QWidget {
public:
    explicit Solid(QWidget* parent, QColor colour = Qt::red) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

class MacTransitionTest : public ::testing::Test {
protected:
    MacTransitionTest()
    {
        parent.resize(120, 60);
        QPalette colours = parent.palette();
        colours.setColor(QPalette::Window, Qt::white);
        parent.setPalette(colours);
        parent.setAutoFillBackground(true);
        part = new Solid(&parent);
        part->setGeometry(0, 0, 100, 40);
        parent.show();
    }

    MacTransition& transition(MacTransitionMotion motion, MacTransitionLook away = {})
    {
        return *new MacTransition(part, std::move(motion), away);
    }

    static MacTimedAnimation linearSecond() { return {QEasingCurve(QEasingCurve::Linear), 1.0}; }

    // Whether the parent shows the part's red (alone or faded onto white) at a point.
    bool reddish(QPoint at)
    {
        const QColor colour = parent.grab().toImage().pixelColor(at);
        return colour.red() > 200 && colour.green() < 200;
    }

    QWidget parent;
    Solid* part = nullptr;
};

TEST_F(MacTransitionTest, aLeavingPartFadesAlongItsCurveThenHidesAndComesBackTheSameWay)
{
    MacTransition& moving = transition(MacMotion::standard());
    moving.setShown(false, true);
    ASSERT_TRUE(moving.running());
    EXPECT_TRUE(part->isVisible()) << "it stays while it fades";
    EXPECT_TRUE(part->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a leaving part takes no clicks";
    EXPECT_EQ(moving.animation().duration(), 280);
    moving.animation().setCurrentTime(70);
    EXPECT_NEAR(moving.presence(), 1 - MacMotion::standard().curve.valueForProgress(0.25), 1e-9);
    moving.animation().setCurrentTime(280);
    EXPECT_FALSE(moving.running());
    EXPECT_FALSE(part->isVisible());
    EXPECT_EQ(moving.presence(), 0);
    EXPECT_EQ(part->graphicsEffect(), nullptr) << "settled, it draws without an effect";

    moving.setShown(true, true);
    EXPECT_TRUE(part->isVisible()) << "it takes its place at once and fades in there";
    EXPECT_EQ(moving.presence(), 0);
    EXPECT_FALSE(part->testAttribute(Qt::WA_TransparentForMouseEvents));
    moving.animation().setCurrentTime(280);
    EXPECT_EQ(moving.presence(), 1);
    EXPECT_EQ(part->graphicsEffect(), nullptr);
}

TEST_F(MacTransitionTest, aSpringCountsSecondsAndMovesAsTheSpringSays)
{
    const MacSpringAnimation& spring = MacMotion::spring();
    MacTransition& moving = transition(spring);
    moving.setShown(false, true);
    EXPECT_EQ(moving.animation().duration(), int(spring.settlingTime() * 1000));
    moving.animation().setCurrentTime(100);
    EXPECT_NEAR(moving.presence(), 1 - spring.progress(0.1), 1e-9);
    moving.animation().setCurrentTime(moving.animation().duration());
    EXPECT_FALSE(part->isVisible());
}

TEST_F(MacTransitionTest, unanimatedOrOffScreenChangesHappenAtOnce)
{
    struct Case {
        const char* name;
        bool animated;
        bool parentShown;
    };
    for (const Case& c : {Case{"lowMotion", false, true}, Case{"parentOffScreen", true, false}}) {
        SCOPED_TRACE(c.name);
        part->show();
        parent.setVisible(c.parentShown);
        MacTransition& moving = *new MacTransition(part, MacMotion::standard());
        moving.setShown(false, c.animated);
        EXPECT_FALSE(moving.running());
        EXPECT_TRUE(part->isHidden());
        EXPECT_EQ(moving.presence(), 0);
        moving.setShown(true, c.animated);
        EXPECT_FALSE(moving.running());
        EXPECT_FALSE(part->isHidden());
        delete &moving;
    }
}

TEST_F(MacTransitionTest, aDismissedPartIsDeletedOnceItIsGone)
{
    QPointer<QWidget> watched(part);
    MacTransition& moving = transition(MacMotion::brief());
    moving.dismiss(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(watched) << "it lives while it fades";
    moving.animation().setCurrentTime(moving.animation().duration());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched);

    auto* other = new Solid(&parent);
    QPointer<QWidget> gone(other);
    (new MacTransition(other, MacMotion::brief()))->dismiss(false);
    EXPECT_TRUE(other->isHidden()) << "at once without animation";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
}

TEST_F(MacTransitionTest, halfWayAPartIsDrawnHalfScaledTowardsItsAnchorOrHalfSunk)
{
    // Scaled to half about its leading edge's middle when away: half way in, 0.75 of it shows.
    MacTransition& growing = transition(linearSecond(), {0.5, QPointF(0, 0.5), 0});
    growing.setShown(false, true);
    growing.animation().setCurrentTime(500);
    ASSERT_DOUBLE_EQ(growing.presence(), 0.5);
    EXPECT_TRUE(reddish({70, 20}));
    EXPECT_FALSE(reddish({80, 20})) << "the trailing quarter is gone";
    EXPECT_FALSE(reddish({10, 3})) << "and so is the top eighth";
    EXPECT_TRUE(reddish({10, 7}));
    const QColor half = parent.grab().toImage().pixelColor(10, 20);
    EXPECT_NEAR(half.green(), 128, 3) << "at half opacity over white";
    delete &growing;
    part->setGraphicsEffect(nullptr);
    part->show();

    MacTransition& sinking = transition(linearSecond(), {1, QPointF(0.5, 0.5), 6});
    sinking.setShown(false, true);
    sinking.animation().setCurrentTime(500);
    EXPECT_FALSE(reddish({10, 2})) << "three points down";
    EXPECT_TRUE(reddish({10, 4}));
    EXPECT_TRUE(reddish({10, 42})) << "drawn below its own bottom";
    EXPECT_TRUE(reddish({95, 20})) << "at full width";
}

// Just starting to leave, the part is fully there, yet a child that draws through an effect of its
// own is still drawn.
TEST_F(MacTransitionTest, aLeavingPartStillDrawsAChildThatHasItsOwnEffect)
{
    auto* child = new Solid(part, Qt::blue);
    child->setGeometry(10, 10, 20, 20);
    auto* dimmed = new QGraphicsOpacityEffect(child);
    dimmed->setOpacity(0.5);
    child->setGraphicsEffect(dimmed);
    child->show();
    MacTransition& leaving = transition(linearSecond());
    leaving.setShown(false, true);
    ASSERT_EQ(leaving.presence(), 1);

    LogCapture log;
    const QImage image = parent.grab().toImage();
    EXPECT_EQ(paintFaults(log), "");
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::red));
    const QColor overlap = image.pixelColor(20, 20);
    EXPECT_NEAR(overlap.blue(), 128, 3) << "the half-opaque blue child over the red part";
    EXPECT_NEAR(overlap.red(), 128, 3);
    leaving.animation().setCurrentTime(500);
    log.clear();
    parent.grab();
    EXPECT_EQ(paintFaults(log), "") << "half way";
}

}  // namespace
