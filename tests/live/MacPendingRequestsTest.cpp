#include "live/MacPendingRequests.h"

#include "hub/JsonReader.h"

#include <gtest/gtest.h>

namespace {

TEST(MacPendingRequests, countsOnlyRequestsInStatePendingWhileApprovalsAreEnabled)
{
    EXPECT_EQ(MacPendingRequests::approvalExpiries(
                  R"({"enabled":true,"requests":[{"state":"pending","expires_at":10.5},)"
                  R"({"state":"approved","expires_at":11},{"state":"Pending","expires_at":12}]})"),
              QList<double>{10.5});
    EXPECT_TRUE(MacPendingRequests::approvalExpiries(
                    R"({"enabled":false,"requests":[{"state":"pending","expires_at":10}]})")
                    .isEmpty());
}

TEST(MacPendingRequests, readsSecretRequestsByTheirCamelCaseKey)
{
    EXPECT_EQ(MacPendingRequests::secretExpiries(R"({"pending":[{"expiresAt":3},{"expiresAt":1}]})"),
              (QList<double>{3, 1}));
    EXPECT_THROW(MacPendingRequests::secretExpiries(R"({"pending":[{"expires_at":3}]})"), DecodeError);
    EXPECT_THROW(MacPendingRequests::approvalExpiries(R"({"requests":[]})"), DecodeError);
}

}  // namespace
