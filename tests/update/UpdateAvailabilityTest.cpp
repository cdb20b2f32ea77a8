#include "update/UpdateAvailability.h"

#include "platform/UserDefaults.h"
#include "support/ManualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QDateTime Now = QDateTime(QDate(2026, 12, 16), QTime(7, 0), Qt::UTC);

class UpdateAvailabilityTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.ini"_s)};
    ManualClock clock;

    UpdateAvailabilityTest() { clock.setWallSeconds(double(Now.toSecsSinceEpoch())); }
};

TEST_F(UpdateAvailabilityTest, aCheckIsDueDailyAndWhenTheClockMovedBack)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> stored;
        bool due;
    };
    const auto lastCheck = [](qint64 secondsAgo) {
        return [secondsAgo](UserDefaults& d) { d.setDateTime(UpdateAvailability::LastCheckKey, Now.addSecs(-secondsAgo)); };
    };
    const Case cases[] = {
        {"neverChecked", [](UserDefaults&) {}, true},
        {"notADate", [](UserDefaults& d) { d.setBool(UpdateAvailability::LastCheckKey, true); }, true},
        {"anHourAgo", lastCheck(3600), false},
        {"justUnderADay", lastCheck(86399), false},
        {"exactlyADay", lastCheck(86400), true},
        {"anHourAhead", lastCheck(-3600), false},
        {"moreThanAnHourAhead", lastCheck(-3601), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(UpdateAvailability::LastCheckKey);
        c.stored(defaults);
        UpdateAvailability updates(defaults, clock);
        EXPECT_EQ(updates.isCheckDue(), c.due);
    }
}

TEST_F(UpdateAvailabilityTest, aCheckCountsFromItsStart)
{
    UpdateAvailability updates(defaults, clock);
    updates.check(false);
    EXPECT_EQ(defaults.dateTimeValue(UpdateAvailability::LastCheckKey).valueOr({}), Now);
    EXPECT_FALSE(updates.isCheckDue());
    EXPECT_FALSE(updates.hasTask());
}

TEST_F(UpdateAvailabilityTest, automaticAndLaterComeFromTheDefaults)
{
    {
        const UpdateAvailability updates(defaults, clock);
        EXPECT_FALSE(updates.automatic());
        EXPECT_EQ(updates.later(), std::nullopt);
        EXPECT_EQ(updates.status(), UpdateAvailability::Status::idle);
    }
    defaults.setBool(UpdateAvailability::AutomaticKey, true);
    defaults.setString(UpdateAvailability::LaterKey, u"1.4.0-12"_s);
    const UpdateAvailability updates(defaults, clock);
    EXPECT_TRUE(updates.automatic());
    EXPECT_EQ(updates.later(), u"1.4.0-12"_s);
}

}  // namespace
