#include "hub/MacSpeakingLease.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

TEST(MacSpeakingLease, decodesAndEncodesReasonOnlyWhenPresent)
{
    const auto lease = decoded<MacSpeakingLease>(R"({"active": true, "until": 1700000000.5})");
    EXPECT_EQ(lease, (MacSpeakingLease{true, 1700000000.5, std::nullopt}));
    EXPECT_FALSE(lease.encode().contains("reason"_L1));
    EXPECT_EQ(decoded<MacSpeakingLease>(R"({"active": true, "until": 1700000000.5, "reason": null})"), lease);
    EXPECT_EQ(roundTrip(lease), lease);

    const MacSpeakingLease held{false, 5, u"preview"_s};
    EXPECT_EQ(roundTrip(held), held);
}

TEST(MacSpeakingLease, requiredKeysAndReasonTypeAreStrict)
{
    EXPECT_EQ(decodeFailure<MacSpeakingLease>(R"({"active": true})"), u"MacSpeakingLease.until"_s);
    EXPECT_EQ(decodeFailure<MacSpeakingLease>(R"({"active": 1, "until": 2})"), u"MacSpeakingLease.active"_s);
    EXPECT_EQ(decodeFailure<MacSpeakingLease>(R"({"active": true, "until": 2, "reason": 3})"),
              u"MacSpeakingLease.reason"_s);
}

TEST(MacSpeakingLease, aNaNUntilIsNeverEqual)
{
    const MacSpeakingLease lease{true, std::nan(""), std::nullopt};
    EXPECT_FALSE(lease == lease);
}
