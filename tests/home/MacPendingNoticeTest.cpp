/*
 * Checks the banner that counts pending approvals and secret requests and drops them as they
 * expire, with no new message from the hub. The notice gets two lists of expiry times through
 * setPending, counts those still ahead of the panel's clock and aims a timer at the next one. The
 * tests do not wait for that timer: passTo checks its interval, moves the clock and calls recount,
 * in that order, because the interval is measured from the time before the move.
 */
#include "home/MacPendingNotice.h"

#include "SpeakerFixture.h"

#include "design/MacButton.h"
#include "shell/MacInteractiveRegions.h"

#include <QLabel>

#include <cmath>
#include <limits>

namespace {

// Wall time in seconds. Expiries are written as offsets from it, so the real time of the run does
// not matter.
constexpr double Now = 1'700'000'000;

class MacPendingNoticeTest : public SpeakerFixture {
protected:
    MacPendingNoticeTest() { panelClock.setWallSeconds(Now); }

    MacPendingNotice& notice(const MacPendingRequests& pending)
    {
        view = new MacPendingNotice(panelClock);
        host.layout()->addWidget(view);
        view->setPending(pending);
        host.show();
        return *view;
    }

    // Moves the wall clock to `seconds`, where the expiry timer is aimed, and fires it.
    void passTo(double seconds)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(view->expiryTimer().isActive());
        EXPECT_EQ(view->expiryTimer().interval(), MacPendingNotice::timerInterval(seconds, panelClock.wallSeconds()));
        panelClock.setWallSeconds(seconds);
        // Called by hand, since moving the clock does not set off the timer.
        view->recount();
    }

    MacPendingNotice* view = nullptr;
};

TEST_F(MacPendingNoticeTest, textsSymbolAndReviewFollowTheCounts)
{
    struct Case {
        const char* name;
        MacPendingNotice::Counts counts;
        QString text;
        QString subtitle;
        QString symbol;
    };
    // Counts holds approvals first, then secret requests. One secret is enough to choose the
    // iPhone subtitle and symbol, even beside two approvals.
    const Case cases[] = {
        {"oneSecret", {0, 1}, u"1 secret request"_s, u"Open on iPhone"_s, u"iphone"_s},
        {"twoSecrets", {0, 2}, u"2 secret requests"_s, u"Open on iPhone"_s, u"iphone"_s},
        {"oneApproval", {1, 0}, u"1 approval"_s, u"Review in Needs attention"_s, u"checkmark.shield"_s},
        {"both", {2, 1}, u"2 approvals · 1 secret request"_s, u"Open on iPhone"_s, u"iphone"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPendingNotice::countText(c.counts), c.text);
        EXPECT_EQ(MacPendingNotice::subtitle(c.counts), c.subtitle);
        EXPECT_EQ(MacPendingNotice::symbol(c.counts), c.symbol);
    }
    MacPendingNotice& shown = notice({{Now + 10}, {}});
    EXPECT_TRUE(shown.reviewButton()->isVisibleTo(&shown));
    shown.reviewButton()->click();
    EXPECT_EQ(panel.page(), MacPanelPage::needs);
    EXPECT_EQ(panel.entries().constLast().invoker, u"home-attention"_s);
    // Now the approvals list is empty and a secret is pending, so there is nothing to review in
    // this panel.
    shown.setPending({{}, {Now + 10}});
    EXPECT_FALSE(shown.reviewButton()->isVisibleTo(&shown));
    EXPECT_EQ(shown.closeButton()->accessibleName(), u"Dismiss pending requests notice"_s);
}

TEST_F(MacPendingNoticeTest, countsDropAtEachExpiryAndTheBannerGoesWithoutTheHub)
{
    MacPendingNotice& shown = notice({{Now + 5, Now + 5, Now + 20}, {Now}});
    EXPECT_EQ(shown.shownCounts(), (MacPendingNotice::Counts{3, 0})) << "an expiry equal to now has passed";
    ASSERT_TRUE(shown.expiryTimer().isActive());
    EXPECT_EQ(shown.expiryTimer().interval(), 5000);
    passTo(Now + 5);
    EXPECT_EQ(shown.shownCounts(), (MacPendingNotice::Counts{1, 0}));
    // Both requests due at Now + 5 went together, taking 3 to 1. The timer is aimed again from the
    // new time: 20 - 5 = 15 seconds.
    EXPECT_EQ(shown.expiryTimer().interval(), 15000);
    EXPECT_TRUE(shown.bannerShown());
    passTo(Now + 20);
    EXPECT_EQ(shown.shownCounts(), (MacPendingNotice::Counts{0, 0}));
    EXPECT_FALSE(shown.bannerShown());
    EXPECT_FALSE(shown.banner()->isVisibleTo(&shown));
    EXPECT_FALSE(shown.expiryTimer().isActive());
}

TEST_F(MacPendingNoticeTest, closeHoldsUntilTheCountsChange)
{
    MacPendingNotice& shown = notice({{Now + 50}, {}});
    shown.closeButton()->click();
    EXPECT_TRUE(panel.pendingNoticeDismissed());
    EXPECT_FALSE(shown.banner()->isVisibleTo(&shown));
    // The same requests again, as a hub refresh would bring them; this and the recount must not
    // undo the dismissal.
    shown.setPending({{Now + 50}, {}});
    shown.recount();
    EXPECT_FALSE(shown.banner()->isVisibleTo(&shown)) << "nothing changed";
    // One approval becomes two, and the changed count clears the dismissal kept in the panel.
    shown.setPending({{Now + 50, Now + 60}, {}});
    EXPECT_FALSE(panel.pendingNoticeDismissed());
    EXPECT_TRUE(shown.banner()->isVisibleTo(&shown));
    EXPECT_EQ(shown.findChild<QLabel*>()->text(), u"2 approvals"_s);
}

TEST_F(MacPendingNoticeTest, expiriesThatAreNotFiniteOrFarAheadNeverFireTheTimerAtOnce)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MacPendingNotice& shown = notice({{infinity, 1e300}, {nan}});
    EXPECT_EQ(shown.shownCounts(), (MacPendingNotice::Counts{2, 0})) << "far ahead still counts";
    ASSERT_TRUE(shown.expiryTimer().isActive());
    // Infinity is passed over and the timer aims at 1e300. That wait in milliseconds would not fit
    // an int, so it is cut to LongestWaitSeconds.
    EXPECT_EQ(shown.expiryTimer().interval(), int(MacPendingNotice::LongestWaitSeconds * 1000))
        << "aimed a day ahead, not at once";
    EXPECT_FALSE(MacPendingNotice::nextExpiry({{infinity}, {nan}}, Now));
    shown.setPending({{infinity}, {nan}});
    EXPECT_FALSE(shown.expiryTimer().isActive());
    // A tenth of a millisecond is raised to 1, because an interval of 0 would fire at once.
    EXPECT_EQ(MacPendingNotice::timerInterval(Now + 0.0001, Now), 1);
}

TEST_F(MacPendingNoticeTest, aCountTooLongForTheRowWrapsInsteadOfBeingCut)
{
    constexpr int PageWidth = 300;
    host.resize(PageWidth, 420);
    MacPendingNotice& shown = notice({{Now + 50}, {Now + 50}});
    // Lays the banner out now, so that the sizes read below are those for the 300 pixel page.
    host.layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.width(), PageWidth) << "the banner asks no more width than the page has";
    for (QLabel* text : shown.banner()->findChildren<QLabel*>()) {
        SCOPED_TRACE(text->text().toStdString());
        // Measures the text wrapped at the label's actual width, with height to spare, to learn
        // how tall it needs to be.
        const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 10'000),
                                                             Qt::TextWordWrap, text->text());
        EXPECT_LE(needed.height(), text->height()) << "every line of it shows";
        EXPECT_LE(needed.width(), text->width());
        // QRect's right() is the last column inside the rectangle, so 299 is the largest value
        // that fits.
        EXPECT_LT(QRect(text->mapTo(&host, QPoint()), text->size()).right(), PageWidth) << "within the page";
    }
    EXPECT_LT(QRect(shown.closeButton()->mapTo(&host, QPoint()), shown.closeButton()->size()).right(), PageWidth);
    EXPECT_EQ(shown.banner()->findChild<QLabel*>()->text(), u"1 approval · 1 secret request"_s);
}

TEST_F(MacPendingNoticeTest, pinnedTheBannerLetsClicksThrough)
{
    MacPendingNotice& shown = notice({{Now + 50}, {}});
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(shown.banner()));
    panel.setPin(true);
    EXPECT_FALSE(MacInteractiveRegions::isInteractive(shown.banner()));
    // The attribute makes Qt pass mouse events by the notice, a separate matter from the region
    // test on the banner above.
    EXPECT_TRUE(shown.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
