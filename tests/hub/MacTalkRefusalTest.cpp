#include "hub/MacTalkRefusal.h"

#include "hub/MacStartedThread.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MacTalkRefusal, texts)
{
    EXPECT_EQ(MacTalkRefusal::deliveryFailed(u"Agent gone"_s).localizedDescription(), u"Agent gone"_s);
    EXPECT_EQ(MacTalkRefusal::deliveryFailed(std::nullopt).localizedDescription(), u"The hub refused delivery."_s);
    EXPECT_EQ(MacTalkRefusal::refused(u"invalid_idempotency_key"_s).localizedDescription(),
              u"The hub refused this send."_s);
    EXPECT_EQ(MacTalkRefusal::receiptsFull().localizedDescription(), u"The hub is busy. Try again later."_s);
    EXPECT_EQ(MacTalkRefusal::receiptsUnavailable().localizedDescription(), u"The hub is busy. Try again later."_s);

    using Kind = MacStartError::Kind;
    EXPECT_EQ(MacStartError(Kind::staleCatalog).localizedDescription(),
              u"The machine's catalog changed. The list is refreshed; check it and start again."_s);
    EXPECT_EQ(MacStartError(Kind::confirmationRequired).localizedDescription(),
              u"Review the message and confirm to start."_s);
    EXPECT_EQ(MacStartError(Kind::uncertain).localizedDescription(),
              u"Couldn't confirm the start. Check Threads before starting again."_s);
}
