#include "hub/MacLegacyTellReceipt.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacLegacyTellReceipt, readsTargetAsRecipientOrLabel)
{
    const auto asText = decoded<MacLegacyTellReceipt>(R"({"id":"d1","status":"queued","target":"Fix the build"})");
    EXPECT_EQ(asText.label, u"Fix the build"_s);
    EXPECT_FALSE(asText.target);

    const auto asObject =
        decoded<MacLegacyTellReceipt>(R"({"id":"d1","status":"queued","target":{"origin":"m1","thread":"t1"}})");
    EXPECT_EQ(asObject.target, (MacLegacyTellReceipt::Target{u"m1"_s, u"t1"_s}));
    EXPECT_FALSE(asObject.label);

    const auto incomplete = decoded<MacLegacyTellReceipt>(R"({"id":"d1","status":"x","target":{"origin":"m1"}})");
    EXPECT_FALSE(incomplete.target);
    EXPECT_FALSE(incomplete.label);

    expectFailurePaths<MacLegacyTellReceipt>({
        {"unansweredFalse", R"({"id":"d1","status":"queued","unanswered":false})", u"ok"_s},
        {"unansweredNull", R"({"id":"d1","status":"queued","unanswered":null})", u"MacLegacyTellReceipt.unanswered"_s},
        {"idMissing", R"({"status":"queued"})", u"MacLegacyTellReceipt.id"_s},
        {"detailNotText", R"({"id":"d1","status":"failed","detail":3})", u"MacLegacyTellReceipt.detail"_s},
    });
}

TEST(MacLegacyTellReceipt, bareQueuedIsUnconfirmedOnlyInA200)
{
    const auto receipt = decoded<MacLegacyTellReceipt>(R"({"id":"d1","status":"queued"})");
    EXPECT_TRUE(receipt.isUnconfirmed(200));
    EXPECT_FALSE(receipt.isUnconfirmed(202));
    EXPECT_FALSE(decoded<MacLegacyTellReceipt>(R"({"id":"d1","status":"queued","detail":"busy"})").isUnconfirmed(200));
    EXPECT_TRUE(decoded<MacLegacyTellReceipt>(R"({"id":"d1","status":"delivered","unanswered":true})").isUnconfirmed(202));
}
