#include "live/ConnStatus.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ConnStatus, retriesAreEqualOnlyWithTheSameWaitAndReason)
{
    EXPECT_EQ(ConnStatus::retrying(2, u"stream ended"_s), ConnStatus::retrying(2, u"stream ended"_s));
    EXPECT_NE(ConnStatus::retrying(2, u"stream ended"_s), ConnStatus::retrying(5, u"stream ended"_s));
    EXPECT_NE(ConnStatus::retrying(2, u"stream ended"_s), ConnStatus::retrying(2, u"timed out"_s));
    EXPECT_NE(ConnStatus::retrying(0, QString()), ConnStatus::idle());
    EXPECT_EQ(ConnStatus::live(), ConnStatus::live());
    EXPECT_NE(ConnStatus::live(), ConnStatus::connecting());
    EXPECT_NE(ConnStatus::idle(), ConnStatus::unauthorized());
}
