/*
 * Counts how often the look function is really called, to show when two reads of a meter folder
 * share one reading. Each look is named after the count so far, so a repeated name means a shared
 * reading and a new name a new look. Time passes only when a test advances the clock.
 */
#include "speaker/MacMeterShare.h"

#include "support/ManualClock.h"
#include "support/TaskRunner.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A share over reads that are counted, each giving a reading named after its number, or none
// while `waits` (a look that would have to wait).
struct ShareFixture : ::testing::Test {
    MacMeterShare::Look numbered(int n) const
    {
        MacMeterFrame frame;
        frame.voice = QString::number(n);
        return MacMeterShare::Look::of(MacMeterReading::active(frame));
    }

    ManualClock clock;
    std::vector<std::pair<QString, bool>> reads;
    bool waits = false;
    MacMeterShare share{[this](const QString& folder, bool mayWait) -> std::optional<MacMeterShare::Look> {
                            reads.emplace_back(folder, mayWait);
                            if (waits && !mayWait)
                                return std::nullopt;
                            // This call is already counted, so the first reading is named 1.
                            return numbered(int(reads.size()));
                        },
                        clock, 0.02};
};

TEST_F(ShareFixture, aReadingServesTheSameFolderUntilItIsNoLongerFresh)
{
    EXPECT_EQ(share.read(u"/meter"_s, false), numbered(1));
    runTask(clock.advance(15ms));
    EXPECT_EQ(share.read(u"/meter"_s, false), numbered(1)) << "another loop soon after";
    EXPECT_EQ(reads.size(), 1u);

    // 15 ms and 6 ms make 21 ms since the first look, just past the share's 0.02 s.
    runTask(clock.advance(6ms));
    EXPECT_EQ(share.read(u"/meter"_s, false), numbered(2)) << "no longer fresh";
    EXPECT_EQ(share.read(u"/elsewhere"_s, false), numbered(3)) << "another folder reads its own";
    // Reading 2 has not aged, but the look at the other folder took its place, so this folder is
    // looked at again.
    EXPECT_EQ(share.read(u"/meter"_s, false), numbered(4));
    EXPECT_EQ(reads.size(), 4u);
}

TEST_F(ShareFixture, readsThatMayWaitOrFindNothingAreNeverShared)
{
    // Off the main thread: read through, and kept from no one.
    EXPECT_EQ(share.read(u"/meter"_s, true), numbered(1));
    EXPECT_EQ(share.read(u"/meter"_s, true), numbered(2));
    // Number 3 shows that neither waiting read left a reading behind.
    EXPECT_EQ(share.read(u"/meter"_s, false), numbered(3));
    EXPECT_EQ(share.read(u"/meter"_s, true), numbered(4)) << "a fresh reading does not stand in for a waiting read";

    runTask(clock.advance(1s));
    waits = true;
    EXPECT_EQ(share.read(u"/meter"_s, false), std::nullopt);
    EXPECT_EQ(share.read(u"/meter"_s, false), std::nullopt) << "a look that would wait is tried again";
    // Four looks came before the pause, and two found nothing.
    EXPECT_EQ(reads.size(), 6u);
}

}  // namespace
