/*
 * Checks that a held answer keeps one delivery key across lookups, that another request id gets a
 * key of its own, and that a lookup also drops the keys of other answers that have run out.
 */
#include "threads/HeldAnswerKeys.h"

#include "hub/MacDeliveryKey.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime Now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

HeldCardAnswer held(const QString& requestId, const QDateTime& expiresAt)
{
    return {u"card_1"_s, u"m1"_s, u"t1"_s, u"Proceed?"_s, u"Yes"_s, 0, expiresAt, requestId,
            Pairing(u"https://hub.example.ts.net"_s, u"token"_s)};
}

TEST(HeldAnswerKeysTest, oneKeyPerHeldAnswerUntilItsDeadline)
{
    HeldAnswerKeys keys;
    const std::shared_ptr<MacDeliveryKey> first = keys.keyFor(held(u"R1"_s, Now.addSecs(60)), Now);
    EXPECT_EQ(keys.keyFor(held(u"R1"_s, Now.addSecs(60)), Now.addSecs(59)), first);
    const std::shared_ptr<MacDeliveryKey> second = keys.keyFor(held(u"R2"_s, Now.addSecs(120)), Now);
    EXPECT_NE(second, first);
    EXPECT_NE(second->value(), first->value());
    EXPECT_EQ(keys.size(), 2);

    // Past its deadline the answer is never sent, so its key is let go.
    keys.keyFor(held(u"R2"_s, Now.addSecs(120)), Now.addSecs(60));
    // R1's deadline equals the time passed in, Now + 60, so a key goes at the deadline itself; R2,
    // due at Now + 120, stays.
    EXPECT_EQ(keys.size(), 1);
}

}  // namespace
