#include "home/MacPageBody.h"

#include "design/MacEnvironmentKeys.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "support/ManualClock.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A body of forty tall rows in a panel that asks to focus them by name.
class MacPageBodyTest : public ::testing::Test {
protected:
    void build(bool edgeFades)
    {
        host.resize(320, 300);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        body = new MacPageBody(edgeFades);
        for (int at = 0; at < 40; ++at) {
            auto* row = new QLabel(u"Row %1"_s.arg(at));
            row->setObjectName(u"row-%1"_s.arg(at));
            row->setFixedHeight(30);
            body->addSection(row);
        }
        column->addWidget(body);
    }

    // Where the middle of a row is in the scroll area's viewport.
    int middleOf(const QString& row) const
    {
        const QWidget* target = body->widget()->findChild<QWidget*>(row);
        return target->mapTo(body->viewport(), target->rect().center()).y();
    }

    ManualClock clock;
    MacPanelState panel{MacPanelPage::home, clock, clock};
    QWidget host;
    MacPageBody* body = nullptr;
};

TEST_F(MacPageBodyTest, aFocusRequestFarDownCentresTheControl)
{
    build(false);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(body->verticalScrollBar()->value(), 0);
    panel.setFocusID(u"row-30"_s);
    EXPECT_NEAR(middleOf(u"row-30"_s), body->viewport()->height() / 2, 1);

    panel.setFocusID(std::nullopt);  // no id: the page stays where it is
    EXPECT_NEAR(middleOf(u"row-30"_s), body->viewport()->height() / 2, 1);
    panel.setFocusID(u"no-such-control"_s);
    EXPECT_NEAR(middleOf(u"row-30"_s), body->viewport()->height() / 2, 1);

    panel.setFocusID(u"row-39"_s);  // the last row: as far as the page scrolls
    EXPECT_EQ(body->verticalScrollBar()->value(), body->verticalScrollBar()->maximum());
    panel.setFocusID(u"row-0"_s);
    EXPECT_EQ(body->verticalScrollBar()->value(), 0);
}

TEST_F(MacPageBodyTest, aRequestRightAfterTheSectionsGrewIsServedAtOnce)
{
    build(false);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The sections double in height and the page asks for its last one in the same turn, before
    // any relayout.
    for (QLabel* row : body->widget()->findChildren<QLabel*>())
        row->setFixedHeight(60);
    panel.setFocusID(u"row-39"_s);
    EXPECT_GT(body->verticalScrollBar()->maximum(), 40 * 60);
    EXPECT_EQ(body->verticalScrollBar()->value(), body->verticalScrollBar()->maximum());
    EXPECT_LT(middleOf(u"row-39"_s), body->viewport()->height());
}

TEST_F(MacPageBodyTest, aRequestStandingWhenTheBodyFirstShowsIsServed)
{
    panel.setFocusID(u"row-25"_s);
    build(false);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_NEAR(middleOf(u"row-25"_s), body->viewport()->height() / 2, 1);
}

// The opacity of what the body shows at the top and bottom edges of its viewport and 20 pixels
// inside, over content painted solid black and scrolled away from its ends.
struct EdgeOpacities {
    int top = 0;
    int inside = 0;
    int bottom = 0;
};

EdgeOpacities renderEdges(bool edgeFades)
{
    ManualClock clock;
    MacPanelState panel{MacPanelPage::home, clock, clock};
    QWidget host;
    host.resize(320, 300);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
    auto* body = new MacPageBody(edgeFades);
    for (int at = 0; at < 40; ++at) {
        auto* row = new QLabel(u"Row %1"_s.arg(at));
        row->setFixedHeight(30);
        body->addSection(row);
    }
    QPalette black;
    black.setColor(QPalette::Window, Qt::black);
    body->widget()->setPalette(black);
    body->widget()->setAutoFillBackground(true);
    column->addWidget(body);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(body->column()->contentsMargins(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(body->column()->spacing(), 14);
    body->verticalScrollBar()->setValue(20);
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPoint origin = body->viewport()->mapTo(&host, QPoint(40, 0));
    const int last = origin.y() + body->viewport()->height() - 1;

    return {qAlpha(image.pixel(origin)), qAlpha(image.pixel(origin.x(), origin.y() + 20)),
            qAlpha(image.pixel(origin.x(), last))};
}

TEST(MacPageBody, edgesFadeOnlyWhenAsked)
{
    const EdgeOpacities plain = renderEdges(false);
    EXPECT_EQ(plain.top, 255);
    EXPECT_EQ(plain.inside, 255);
    EXPECT_EQ(plain.bottom, 255);
    const EdgeOpacities fading = renderEdges(true);
    EXPECT_LT(fading.top, 40);
    EXPECT_EQ(fading.inside, 255);
    EXPECT_LT(fading.bottom, 40);
}

}  // namespace
