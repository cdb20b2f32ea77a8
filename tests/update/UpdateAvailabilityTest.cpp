/*
 * Drives the update checker through whole checks with a fake feed, a hand-set clock and defaults
 * kept in a temporary folder, so no network or real time of day is involved. A check sets the
 * status and stores its date at once, then asks the feed from the event loop; the tests wait for
 * that call, answer or fail it, and look at status, text, offered version and package. The stored
 * date is the state that ties the tests together: it decides whether a check is due, and
 * cancelling has to put it back.
 */
#include "update/UpdateAvailability.h"

#include "platform/UserDefaults.h"
#include "support/FakeUpdateFeed.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A whole second, so the trip through the clock's double and back loses nothing and stored dates
// can be compared for equality.
const QDateTime Now = QDateTime(QDate(2026, 12, 16), QTime(7, 0), Qt::UTC);
const ReleaseVersion Installed{1, 4, 2, 57};
const QUrl FeedURL(u"https://download.example/releases/v1.json"_s);
using Status = UpdateAvailability::Status;

// The tests look at whether a package is there, not at its contents. The signature is left empty.
UpdatePackage package()
{
    return {QUrl(u"https://download.example/downloads/CorvaneMac-1.4.2.zip"_s), QString(64, u'a'), 10, {}};
}

class UpdateAvailabilityTest : public ::testing::Test {
protected:
    // Declared before the defaults, whose initializer asks it for a path. Members go in reverse
    // order, so the folder also outlives the defaults that write into it.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    ManualClock clock;
    FakeUpdateFeed feed;

    // The clock has to be set before a checker is made or run, since the expected dates are
    // counted from Now.
    UpdateAvailabilityTest() { clock.setWallSeconds(double(Now.toSecsSinceEpoch())); }

    // Each call builds a new checker over the fixture's one set of defaults, so calling it a
    // second time stands in for the next start of the application. Pass nullopt for an installed
    // version that is not known.
    std::unique_ptr<UpdateAvailability> make(std::optional<ReleaseVersion> local = Installed,
                                             UpdatePlatform platform = ApplicationPlatform)
    {
        return std::make_unique<UpdateAvailability>(defaults, clock,
                                                    UpdateAvailability::Setup{local, platform, FeedURL, feed.fetcher()});
    }

    // The assertion ends this helper and not the calling test, which goes on to its next line
    // after a failure here.
    void checkWith(UpdateAvailability& updates, bool manual, const UpdateFeedResult& result)
    {
        ASSERT_TRUE(feed.settle(updates, manual, result));
    }

    // Reads the defaults and not the checker, so it shows what a later start would find. A value
    // that can't be read as a date comes back as none, like a missing one.
    std::optional<QDateTime> storedLastCheck() const
    {
        const StoredValue<QDateTime> stored = defaults.dateTimeValue(UpdateAvailability::LastCheckKey);
        return stored.isValid() ? std::optional(stored.value()) : std::nullopt;
    }

};

// The edges are what count here. 86340 seconds is one minute short of a day and not due, 86400 is
// due. A date up to an hour ahead is put up with, while two hours ahead means the clock moved back
// and a check is due.
TEST_F(UpdateAvailabilityTest, aCheckIsDueDailyAndWhenTheClockMovedBack)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> stored;
        bool due;
    };
    // A negative number gives a date in the future: lastCheck(-7200) stores Now plus two hours.
    const auto lastCheck = [](qint64 secondsAgo) {
        return [secondsAgo](UserDefaults& d) { d.setDateTime(UpdateAvailability::LastCheckKey, Now.addSecs(-secondsAgo)); };
    };
    const Case cases[] = {
        {"neverChecked", [](UserDefaults&) {}, true},
        {"notADate", [](UserDefaults& d) { d.setBool(UpdateAvailability::LastCheckKey, true); }, true},
        {"anHourAgo", lastCheck(3600), false},
        {"justUnderADay", lastCheck(86340), false},
        {"exactlyADay", lastCheck(86400), true},
        {"halfAnHourAhead", lastCheck(-1800), false},
        {"anHourAhead", lastCheck(-3600), false},
        {"twoHoursAhead", lastCheck(-7200), true},
    };
    // One checker serves all the cases, so its answer has to follow the stored value as it changes
    // and can't be fixed at construction.
    const std::unique_ptr<UpdateAvailability> updates = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, so a case that stores nothing really runs without a
        // date.
        defaults.remove(UpdateAvailability::LastCheckKey);
        c.stored(defaults);
        EXPECT_EQ(updates->isCheckDue(), c.due);
    }
}

// The date is stored when the check starts, and a failure leaves it there, so an offline machine
// does not ask again until the next day.
TEST_F(UpdateAvailabilityTest, aCheckAsksTheFeedAndCountsFromItsStartWhateverItsEnd)
{
    const std::unique_ptr<UpdateAvailability> updates = make();
    std::vector<Status> seen;
    QObject::connect(updates.get(), &UpdateAvailability::statusChanged, [&](Status s) { seen.push_back(s); });
    // The status, the text and the stored date are expected as soon as this returns. The call to
    // the feed comes later from the event loop, hence the wait before looking at it.
    updates->check(false);
    EXPECT_EQ(updates->status(), Status::checking);
    EXPECT_EQ(updates->statusText(), u"Checking for updates…"_s);
    EXPECT_EQ(storedLastCheck(), Now);
    EXPECT_FALSE(updates->isCheckDue());
    ASSERT_TRUE(waitUntil([&] { return feed.calls().size() == 1; }));
    EXPECT_EQ(feed.calls()[0]->feed, FeedURL);
    EXPECT_EQ(feed.calls()[0]->platform, ApplicationPlatform);

    // Five seconds pass so that start and end can be told apart: the stored date stays at Now,
    // while checked() reports Now plus five.
    clock.setWallSeconds(clock.wallSeconds() + 5);
    feed.fail(0, UpdateFeedError(UpdateFeedError::Kind::offline));
    ASSERT_TRUE(waitUntil([&] { return !updates->hasTask(); }));
    EXPECT_EQ(updates->status(), Status::failed);
    EXPECT_EQ(updates->checked(), Now.addSecs(5));
    EXPECT_EQ(updates->statusText(), u"Couldn’t reach the update information. Corvane keeps working as usual."_s);
    EXPECT_EQ(storedLastCheck(), Now) << "a failed check is still the day's check";
    EXPECT_EQ(seen, (std::vector{Status::checking, Status::failed}));

    // With no check running, cancelling must leave both the date and the failed status alone.
    updates->cancelCheck();
    EXPECT_EQ(storedLastCheck(), Now) << "nothing to restore once a check has ended";
    EXPECT_EQ(updates->status(), Status::failed);
}

// A release counts as newer by its version first and by its build after that: 1.4.2 (58) beats the
// installed 1.4.2 (57), but 1.4.1 (900) is older despite its high build. A newer release without a
// package is still available.
TEST_F(UpdateAvailabilityTest, theFeedsReleaseDecidesTheStatus)
{
    struct Case {
        const char* name;
        UpdateFeedResult result;
        std::optional<UpdateFeedError> error;
        Status status;
        QString text;
        bool package;
    };
    const UpdateFeedResult newer = UpdateFeedResult::listedAs({1, 4, 2, 58}, package());
    // Built with the machine's own time zone and locale, as the checker's text is, so the test
    // passes wherever it runs.
    const QString current = u"Corvane is up to date. Checked at "_s + QLocale().toString(Now.toLocalTime().time(), QLocale::ShortFormat) + u'.';
    const QString unreadable = u"Couldn’t read the update information. Corvane keeps working as usual."_s;
    const Case cases[] = {
        {"newerBuild", newer, {}, Status::available, u"Version 1.4.2 (58) is available."_s, true},
        {"newerWithoutPackage", UpdateFeedResult::listedAs({1, 5, 0, 1}, std::nullopt), {}, Status::available,
         u"Version 1.5.0 (1) is available."_s, false},
        {"equal", UpdateFeedResult::listedAs(Installed, package()), {}, Status::current, current, false},
        {"older", UpdateFeedResult::listedAs({1, 4, 1, 900}, package()), {}, Status::current, current, false},
        {"unlisted", UpdateFeedResult::unlisted(), {}, Status::current, current, false},
        {"blocked", {}, UpdateFeedError::blocked(503), Status::failed, unreadable, false},
        {"schema", {}, UpdateFeedError(UpdateFeedError::Kind::unsupportedSchema), Status::failed, unreadable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<UpdateAvailability> updates = make();
        // The feed is shared by all the cases and its list of calls keeps growing, so the index of
        // this case's call is the length before the check.
        const std::size_t call = feed.calls().size();
        updates->check(false);
        ASSERT_TRUE(waitUntil([&] { return feed.calls().size() == call + 1; }));
        // A view woken by the status sees the package that goes with it.
        std::optional<bool> packageWithStatus;
        // Connected after the change to checking, so the value recorded belongs to the final
        // status. Were the package set after the signal, the newerBuild case would record false
        // here.
        QObject::connect(updates.get(), &UpdateAvailability::statusChanged,
                         [&] { packageWithStatus = updates->availablePackage().has_value(); });
        if (c.error)
            feed.fail(call, *c.error);
        else
            feed.answer(call, c.result);
        ASSERT_TRUE(waitUntil([&] { return !updates->hasTask(); }));
        EXPECT_EQ(updates->status(), c.status);
        EXPECT_EQ(updates->statusText(), c.text);
        EXPECT_EQ(updates->availablePackage().has_value(), c.package);
        EXPECT_EQ(packageWithStatus, c.package);
        EXPECT_EQ(updates->offeredVersion().has_value(), c.status == Status::available);
    }
}

// The feed's answer does carry a package, and the checker has to drop it because its platform is
// not the application's own.
TEST_F(UpdateAvailabilityTest, anotherPlatformsReleaseIsOfferedWithoutItsPackage)
{
    const std::unique_ptr<UpdateAvailability> updates = make(Installed, UpdatePlatform::macos);
    checkWith(*updates, true, UpdateFeedResult::listedAs({2, 0, 0, 1}, package()));
    EXPECT_EQ(updates->status(), Status::available);
    EXPECT_EQ(updates->availablePackage(), std::nullopt);
}

// With nothing to compare against, the check fails inside the call itself. No date is stored, so
// it does not use up the day's check.
TEST_F(UpdateAvailabilityTest, anUnknownInstalledVersionFailsAtOnceWithoutARequest)
{
    const std::unique_ptr<UpdateAvailability> updates = make(std::nullopt);
    EXPECT_EQ(updates->installedText(), u"This version is unknown."_s);
    updates->check(true);
    EXPECT_EQ(updates->status(), Status::failed);
    EXPECT_EQ(updates->failure(), UpdateFeedError(UpdateFeedError::Kind::unreadable));
    EXPECT_EQ(updates->statusText(), u"Couldn’t read the update information. Corvane keeps working as usual."_s);
    EXPECT_FALSE(updates->hasTask());
    EXPECT_EQ(storedLastCheck(), std::nullopt);
    // The wait is expected to run out: it gives the event loop 200 ms in which a late request
    // would show up.
    EXPECT_FALSE(spinUntil([&] { return !feed.calls().empty(); }, 200ms));
    EXPECT_EQ(make()->installedText(), u"Corvane 1.4.2 (57)"_s);
}

// Three dates are in play: two days ago, Now from the first check and Now plus 60 seconds from the
// second. Cancelling must bring back the first of them, so the replacing check may not take the
// replaced one's date as the one to restore.
TEST_F(UpdateAvailabilityTest, checkNowReplacesARunningCheckAndCancelRestoresTheDateFromBeforeBoth)
{
    const QDateTime before = Now.addDays(-2);
    defaults.setDateTime(UpdateAvailability::LastCheckKey, before);
    const std::unique_ptr<UpdateAvailability> updates = make();
    updates->check(false);
    ASSERT_TRUE(waitUntil([&] { return feed.calls().size() == 1; }));
    clock.setWallSeconds(clock.wallSeconds() + 60);
    updates->check(true);
    ASSERT_TRUE(waitUntil([&] { return feed.calls().size() == 2 && feed.calls()[0]->cancelled; }));
    EXPECT_EQ(storedLastCheck(), Now.addSecs(60));

    feed.answer(0, UpdateFeedResult::listedAs({9, 0, 0, 1}, std::nullopt));  // too late: dropped
    // Runs the event loop for 200 ms so that the dropped answer has its chance to change the
    // status, which must stay at checking.
    EXPECT_FALSE(spinUntil([&] { return updates->status() != Status::checking; }, 200ms));

    updates->cancelCheck();
    EXPECT_EQ(updates->status(), Status::idle);
    EXPECT_EQ(updates->statusText(), u"Check for a newer version at any time."_s);
    EXPECT_FALSE(updates->hasTask());
    EXPECT_EQ(storedLastCheck(), before);
    ASSERT_TRUE(waitUntil([&] { return feed.calls()[1]->cancelled; }));
}

// There is no earlier date to go back to, so the key has to disappear; leaving Now behind would
// put off the next check by a day.
TEST_F(UpdateAvailabilityTest, cancellingTheFirstEverCheckForgetsItsDate)
{
    const std::unique_ptr<UpdateAvailability> updates = make();
    updates->check(false);
    EXPECT_EQ(storedLastCheck(), Now);
    updates->cancelCheck();  // as quitting does
    EXPECT_EQ(storedLastCheck(), std::nullopt);
    EXPECT_TRUE(updates->isCheckDue()) << "the next start checks again";
}

// Later is stored as version and build together, 1.4.3+60, so build 61 of the same version is
// offered again. The choice hides the offer but not the status text, and a manual check clears it.
TEST_F(UpdateAvailabilityTest, laterIsKeptPerBuildUntilTheUserChecksAgain)
{
    const std::unique_ptr<UpdateAvailability> updates = make();
    const UpdateFeedResult offered = UpdateFeedResult::listedAs({1, 4, 3, 60}, package());
    checkWith(*updates, false, offered);
    ASSERT_EQ(updates->offeredVersion(), (ReleaseVersion{1, 4, 3, 60}));

    updates->chooseLater();
    EXPECT_EQ(updates->later(), u"1.4.3+60"_s);
    EXPECT_EQ(defaults.stringValue(UpdateAvailability::LaterKey).valueOr({}), u"1.4.3+60"_s);
    EXPECT_EQ(updates->offeredVersion(), std::nullopt);
    EXPECT_EQ(updates->statusText(), u"Version 1.4.3 (60) is available. You chose Later for this version."_s);
    EXPECT_EQ(make()->later(), u"1.4.3+60"_s) << "kept across starts";

    checkWith(*updates, false, offered);
    EXPECT_EQ(updates->offeredVersion(), std::nullopt) << "an automatic check keeps the choice";
    checkWith(*updates, false, UpdateFeedResult::listedAs({1, 4, 3, 61}, package()));
    EXPECT_EQ(updates->offeredVersion(), (ReleaseVersion{1, 4, 3, 61})) << "another build is offered";
    EXPECT_EQ(updates->later(), u"1.4.3+60"_s);

    // Goes back to build 60 with an automatic check first, so that the manual check on the next
    // line is what removes the choice.
    checkWith(*updates, false, offered);
    checkWith(*updates, true, offered);
    EXPECT_EQ(updates->later(), std::nullopt) << "Check Now finds it again";
    EXPECT_FALSE(defaults.contains(UpdateAvailability::LaterKey));
    EXPECT_EQ(updates->offeredVersion(), (ReleaseVersion{1, 4, 3, 60}));

    // With no release on offer there is no build to remember, so choosing Later must store
    // nothing.
    checkWith(*updates, true, UpdateFeedResult::unlisted());
    updates->chooseLater();
    EXPECT_EQ(updates->later(), std::nullopt) << "nothing to put off";
}

// The checker reads the setting when it is made and false is the value when none is stored.
// Setting it changes the checker alone: the defaults still hold true at the end.
TEST_F(UpdateAvailabilityTest, automaticComesFromTheDefaultsAndIsOnlyPublished)
{
    EXPECT_FALSE(make()->automatic());
    defaults.setBool(UpdateAvailability::AutomaticKey, true);
    const std::unique_ptr<UpdateAvailability> updates = make();
    EXPECT_TRUE(updates->automatic());
    updates->setAutomatic(false);
    EXPECT_FALSE(updates->automatic());
    EXPECT_TRUE(defaults.boolValue(UpdateAvailability::AutomaticKey).valueOr(false));
}

// The checker is destroyed while its request is still open, which must cancel the request and not
// leave it waiting for an answer.
TEST_F(UpdateAvailabilityTest, aCheckerThatGoesAwayLeavesItsCheckBehind)
{
    auto updates = make();
    updates->check(false);
    ASSERT_TRUE(waitUntil([&] { return feed.calls().size() == 1; }));
    updates.reset();
    ASSERT_TRUE(waitUntil([&] { return feed.calls()[0]->cancelled; }));
}

}  // namespace
