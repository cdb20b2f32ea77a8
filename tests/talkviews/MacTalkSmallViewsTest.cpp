#include "talkviews/MacCooldownProgressBar.h"
#include "talkviews/MacVoiceLiveCaptureCard.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LiveCaptureCard, liftsTheMeterBarsWithTheLevel)
{
    struct Case {
        double weight;
        double level;
        bool compact;
        double height;
    };
    const Case cases[] = {
        {1.0, 0, false, 3},          // at rest: 0.08 of 16, shown at the 3-point least height
        {0.42, 0, true, 3},          // compact likewise
        {1.0, 0.04, false, 3},       // 16 × 0.12, under the least height
        {1.0, 0.3, false, 16 * (0.3 + 0.14)},
        {1.0, 1, false, 16},
        {0.86, 1, false, 16},
        {0.92, 1, false, 16},
        {0.38, 1, false, 16 * 0.52},
        {0.38, 1, true, 13 * 0.52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weight << " at " << c.level << (c.compact ? " compact" : ""));
        EXPECT_NEAR(MacVoiceLiveCaptureCard::meterBarHeight(c.weight, c.level, c.compact), c.height, 1e-9);
    }
}

TEST(LiveCaptureCard, showsItsStatusAndOnlyANonEmptyPartial)
{
    QWidget window;
    auto* card = new MacVoiceLiveCaptureCard(false, &window);
    window.show();
    EXPECT_EQ(card->statusText(), u"Listening…"_s);
    EXPECT_EQ(card->partialText(), QString());
    EXPECT_EQ(card->accessibleName(), u"Listening…"_s);
    card->setContinuing(true);
    card->setPartial(u"and the tests"_s);
    EXPECT_EQ(card->statusText(), u"Adding to draft…"_s);
    EXPECT_EQ(card->partialText(), u"and the tests"_s);
    EXPECT_EQ(card->accessibleName(), u"Adding to draft…, and the tests"_s);
    card->setPartial(QString());
    EXPECT_EQ(card->partialText(), QString());
}

TEST(LiveCaptureCard, jumpsToANewLevelInLowResourceMode)
{
    QWidget window;
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    auto* card = new MacVoiceLiveCaptureCard(false, &window);
    window.show();
    card->setLevel(1);
    EXPECT_DOUBLE_EQ(card->shownBarHeights()[2], 16);
}

TEST(CooldownBar, readsTheTimeLeftAndTheFilledFraction)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    struct Case {
        const char* name;
        qint64 aheadMs;
        double total;
        bool hint;
        QString line;
        double fraction;
    };
    const Case cases[] = {
        {"running", 2345, 2.5, false, u"Sending in 2.3s…"_s, 2.345 / 2.5},
        {"withEscape", 2345, 2.5, true, u"Sending in 2.3s · Esc to cancel"_s, 2.345 / 2.5},
        {"passed", -800, 2.5, false, u"Sending in 0.0s…"_s, 0},
        {"noLength", 1000, 0, false, u"Sending in 1.0s…"_s, 0},
        {"movedLater", 4000, 2.5, false, u"Sending in 4.0s…"_s, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MacCooldownProgressBar::Reading reading
            = MacCooldownProgressBar::readingAt(now.addMSecs(c.aheadMs), c.total, c.hint, now);
        EXPECT_EQ(reading.line, c.line);
        EXPECT_NEAR(reading.fraction, c.fraction, 1e-9);
    }
}

TEST(CooldownBar, redrawsSlowerInLowResourceMode)
{
    QWidget window;
    auto* bar = new MacCooldownProgressBar(&QDateTime::currentDateTimeUtc, &window);
    EXPECT_EQ(bar->redrawInterval(), 40);
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    EXPECT_EQ(bar->redrawInterval(), 250);
}

}  // namespace
