/*
 * Checks a notice bar on a panel page: its look, its announcement, its part in click-through and
 * its scaling. The fixture writes the panel state and page into the root's environment, where the
 * notice finds them, and the tests then change the panel and watch the notice follow. The wash
 * opacity is checked on its own as a function of the glass level.
 */
#include "shell/MacPageNotice.h"

#include "design/MacEnvironmentKeys.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A panel root that provides the panel state and the page, with a notice on it.
struct NoticeFixture : ::testing::Test {
    NoticeFixture()
    {
        root.resize(360, 200);
        auto* layout = new QVBoxLayout(&root);
        // The layout gives the notice to `root`, which then owns and deletes it; the notice in
        // turn holds the button.
        layout->addWidget(notice);
        layout->addStretch();
        MacEnvironment::write<MacPanelStateKey>(&root, &panel);
        MacEnvironment::write<MacPanelPageKey>(&root, MacPanelPage::health);
        // The panel starts on home. Without this the notice's page would not be the shown one, and
        // it would announce nothing.
        panel.reset(MacPanelPage::health);
        panel.setVisible(true);
    }

    QImage render()
    {
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        // The white ground settles what shows through any part the notice leaves unpainted, such
        // as its cut corners.
        image.fill(Qt::white);
        root.render(&image);
        return image;
    }

    ManualClock clock;
    MacPanelState panel{MacPanelPage::home, clock, clock};
    QWidget root;
    QPushButton* close = new QPushButton(u"Close"_s);
    MacPageNotice* notice = new MacPageNotice(u"Hub unavailable"_s, close);
};

}  // namespace

TEST_F(NoticeFixture, drawsTheTextOnACriticalWashWithTheActionsAtItsEnd)
{
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const auto* text = notice->findChild<QLabel*>(u"pageNoticeText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), u"Hub unavailable"_s);
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(close->parentWidget(), notice);
    EXPECT_GT(close->geometry().left(), text->geometry().right());
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(0xC8, 0x1E, 0x4A));

    const QImage image = render();
    // Halfway along and three pixels down lies within the wash, away from the rounded corners and
    // above the text.
    const QPoint inside = notice->geometry().topLeft() + QPoint(notice->width() / 2, 3);
    EXPECT_EQ(image.pixelColor(inside), QColor(0xFB, 0xE7, 0xEC));  // solid: opaque wash
    const QPoint corner = notice->geometry().topLeft();
    EXPECT_NE(image.pixelColor(corner), QColor(0xFB, 0xE7, 0xEC));  // rounded off
}

TEST(MacPageNotice, washFollowsTheGlass)
{
    struct Case {
        const char* name;
        MacGlassLevel glass;
        qreal opacity;
    };
    // Opacity runs from 0.55 at level 0 to 1 at level 1, so 0.5 gives 0.55 + 0.45 × 0.5 = 0.775.
    // Levels outside that range are held to its ends, and one that is not a number counts as 0.
    const Case cases[] = {
        {"solid", MacGlassLevel::solid(), 1},
        {"half", MacGlassLevel::glass(0.5), 0.775},
        {"capped", MacGlassLevel::glass(2), 1},
        {"clear", MacGlassLevel::glass(0), 0.55},
        {"negative", MacGlassLevel::glass(-1), 0.55},
        {"undefined", MacGlassLevel::glass(std::numeric_limits<double>::quiet_NaN()), 0.55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(MacPageNotice::washOpacity(c.glass), c.opacity);
    }
}

TEST_F(NoticeFixture, announcedOnlyWhileItsPageIsShown)
{
    QSignalSpy changes(notice, &MacPageNotice::announcementChanged);
    EXPECT_EQ(notice->announcement(), u"Hub unavailable"_s);

    panel.open(MacPanelPage::settings);
    EXPECT_EQ(notice->announcement(), std::nullopt);
    panel.pop();
    EXPECT_EQ(notice->announcement(), u"Hub unavailable"_s);

    // A sheet over the page silences the notice although the page itself stays the same.
    panel.present(MacPanelConfirmation::quit([] {}));
    EXPECT_EQ(notice->announcement(), std::nullopt);
    panel.cancelSheet();
    EXPECT_EQ(notice->announcement(), u"Hub unavailable"_s);

    panel.setVisible(false);
    EXPECT_EQ(notice->announcement(), std::nullopt);
    // Five steps changed the answer: open, pop, present, cancel and hide. Each signals once.
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(NoticeFixture, pinnedPanelLetsClicksThroughAndReportsNoRegion)
{
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const QPoint onButton = close->mapTo(&root, close->rect().center());
    // childAt() passes over widgets that are transparent to the mouse, so it tells whether a click
    // would reach the button.
    EXPECT_EQ(root.childAt(onButton), close);
    // The whole notice is one region; the button inside adds none of its own.
    EXPECT_EQ(MacInteractiveRegions::collect(root), QList<QRectF>{QRectF(notice->geometry())});
    panel.setPin(true);
    EXPECT_NE(root.childAt(onButton), close);
    EXPECT_TRUE(MacInteractiveRegions::collect(root).isEmpty());
    panel.setPin(false);
    EXPECT_EQ(root.childAt(onButton), close);
    EXPECT_EQ(MacInteractiveRegions::collect(root).size(), 1);
}

TEST_F(NoticeFixture, followsTheScale)
{
    const auto* text = notice->findChild<QLabel*>(u"pageNoticeText"_s);
    const qreal base = text->font().pointSizeF();
    MacEnvironment::write<MacUIScaleKey>(&root, 1.25);
    // The text grows from 12 to 15, which is 12 × 1.25, and the change reaches the existing label
    // without a new notice being built.
    EXPECT_DOUBLE_EQ(text->font().pointSizeF(), base * 15 / 12);
    EXPECT_EQ(notice->layout()->contentsMargins().left(), 13);  // 10 × 1.25 = 12.5, rounded away
}
