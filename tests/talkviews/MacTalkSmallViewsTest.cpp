/*
 * Checks two small talk views: the live capture card with its meter bars, and the bar that counts
 * down to an automatic send. Bar heights and countdown readings come from static functions and are
 * tested as tables without a widget; the other tests set values on real widgets and read back
 * texts, heights, intervals or drawn pixels. The countdown's readings and pictures get their
 * present time from the test, so they do not change with the moment of the run.
 */
#include "talkviews/MacCooldownProgressBar.h"
#include "talkviews/MacVoiceLiveCaptureCard.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "support/ProportionalDigitsFont.h"
#include "support/RenderScene.h"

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
    // The rows from level 0.3 up fit weight × level + 0.14, capped at 1, times 16 points or 13
    // when compact: 0.92 + 0.14 = 1.06 gives the full 16, and 0.38 + 0.14 = 0.52 gives 8.32, or
    // 6.76 when compact.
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
    // Owned by the window as its child, so it is not deleted here.
    auto* card = new MacVoiceLiveCaptureCard(false, &window);
    window.show();
    EXPECT_EQ(card->statusText(), u"Listening…"_s);
    EXPECT_EQ(card->partialText(), QString());
    EXPECT_EQ(card->accessibleName(), u"Listening…"_s);
    card->setContinuing(true);
    card->setPartial(u"and the tests"_s);
    EXPECT_EQ(card->statusText(), u"Adding to draft…"_s);
    EXPECT_EQ(card->partialText(), u"and the tests"_s);
    // The accessible name joins status and partial with a comma, so a screen reader gets both;
    // with no partial it is the status alone.
    EXPECT_EQ(card->accessibleName(), u"Adding to draft…, and the tests"_s);
    card->setPartial(QString());
    EXPECT_EQ(card->partialText(), QString());
}

TEST(LiveCaptureCard, jumpsToANewLevelInLowResourceMode)
{
    QWidget window;
    // Set before the card is made, so the card is in this mode from the start.
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    auto* card = new MacVoiceLiveCaptureCard(false, &window);
    window.show();
    card->setLevel(1);
    // Read straight after setLevel() with no events run between, so an animated bar could not have
    // arrived yet.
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
    // 2345 ms of 2.5 s fill 2.345 / 2.5 = 0.938. A passed deadline reads as 0, a total of 0 gives
    // an empty bar instead of a division by zero, and 4 / 2.5 = 1.6 is capped at 1 while the line
    // still says 4.0s.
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

// In a font whose digits differ in width, the seconds keep their width as they count down: the
// hint after them ends at the same place at 1.1 s and at 0.0 s.
TEST(CooldownBar, theSecondsKeepTheirWidthAsTheyCountDown)
{
    const ProportionalDigitsApplicationFont font;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    // The bar's clock stands still, so no time passes between setting a countdown and drawing it.
    MacCooldownProgressBar bar([now] { return now; });
    bar.resize(420, bar.sizeHint().height());
    // Leaves out the lowest 6 rows, because the track's fill differs between the two countdowns:
    // 1.1 / 2.5 = 0.44 against 0.
    const auto lineInk = [&](qint64 aheadMs) {
        bar.setCountdown(now.addMSecs(aheadMs), 2.5, true);
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The timer line, above the track.
        return inkColumns(image, QRect(0, 0, bar.width(), bar.height() - 6));
    };
    const auto running = lineInk(1100);
    ASSERT_GE(running.first, 0);
    // A line cut off at the edge would end at the same column whatever the width of its digits.
    ASSERT_LT(running.second, bar.width() - 20) << "the line is not cut";
    EXPECT_EQ(lineInk(0), running);
}

TEST(CooldownBar, redrawsSlowerInLowResourceMode)
{
    QWidget window;
    auto* bar = new MacCooldownProgressBar(&QDateTime::currentDateTimeUtc, &window);
    EXPECT_EQ(bar->redrawInterval(), 40);
    // Changes the mode of a bar that already exists, which has to take the new interval without
    // being rebuilt.
    MacEnvironment::write<MacLowResourceKey>(&window, true);
    EXPECT_EQ(bar->redrawInterval(), 250);
}

}  // namespace
