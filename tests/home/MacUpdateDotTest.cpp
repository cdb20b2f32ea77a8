/*
 * Follows the update dot through one run of offers: hidden at first, shown for a newer release,
 * hidden once that is put off, shown again for a later one and hidden during a new check. The
 * steps build on each other, so their order matters.
 */
#include "home/MacUpdateDot.h"

#include "platform/UserDefaults.h"
#include "support/FakeUpdateFeed.h"
#include "support/ManualClock.h"
#include "update/UpdateAvailability.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MacUpdateDot, showsWhileANewerReleaseIsOfferedAndNotPutOff)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(u"defaults.ini"_s));
    ManualClock clock;
    FakeUpdateFeed feed;
    UpdateAvailability updates(defaults, clock, {ReleaseVersion{1, 4, 2, 56}, ApplicationPlatform, QUrl(), feed.fetcher()});
    QWidget host;
    auto* dot = new MacUpdateDot(&updates, &host);
    host.show();
    EXPECT_FALSE(dot->showsDot());
    EXPECT_FALSE(dot->isVisibleTo(&host));

    // Only the last number differs from the running release, 57 against 56, and that is enough.
    ASSERT_TRUE(feed.settle(updates, false, UpdateFeedResult::listedAs({1, 4, 2, 57}, std::nullopt)));
    EXPECT_TRUE(dot->showsDot());
    EXPECT_TRUE(dot->isVisibleTo(&host));
    EXPECT_EQ(dot->objectName(), u"home-update-dot"_s);
    EXPECT_EQ(dot->accessibleName(), u"Update available"_s);
    EXPECT_EQ(dot->size(), QSize(6, 6));

    updates.chooseLater();
    EXPECT_FALSE(dot->showsDot());
    EXPECT_FALSE(dot->isVisibleTo(&host));

    ASSERT_TRUE(feed.settle(updates, false, UpdateFeedResult::listedAs({1, 5, 0, 60}, std::nullopt)));
    EXPECT_TRUE(dot->showsDot()) << "a newer release than the one put off";
    // The check is left pending while the dot is read, then cancelled.
    updates.check(true);
    EXPECT_FALSE(dot->isVisibleTo(&host)) << "checking again";
    updates.cancelCheck();

    // Without an update source the dot must still be constructible and stay off.
    MacUpdateDot none(nullptr);
    EXPECT_FALSE(none.showsDot());
}

}  // namespace
