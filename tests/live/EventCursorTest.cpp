#include "live/EventCursor.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Step {
    const char* type;
    std::optional<qint64> sequence;
    std::optional<qint64> valueAfter;
};

struct CursorCase {
    const char* name;
    std::vector<Step> steps;
};

const CursorCase cursorCases[] = {
    {"movesForwardOnly", {{"state", 5, 5}, {"line", 3, 5}, {"line", 5, 5}, {"message", 9, 9}}},
    {"startsFromZero", {{"state", 0, 0}, {"state", 1, 1}}},
    {"ignoresNegativeAndMissingSequences", {{"state", -1, std::nullopt}, {"state", 4, 4}, {"line", -7, 4},
                                           {"line", std::nullopt, 4}}},
    {"snapshotRequiredMayMoveBack", {{"state", 5, 5}, {"snapshot_required", 3, 3}, {"state", 4, 4}}},
    {"snapshotRequiredWithoutSequenceClears", {{"state", 5, 5}, {"snapshot_required", std::nullopt, std::nullopt}}},
    {"snapshotRequiredWithNegativeSequenceClears", {{"state", 5, 5}, {"snapshot_required", -2, std::nullopt},
                                                   {"state", 1, 1}}},
    {"typeMatchesExactly", {{"state", 5, 5}, {"Snapshot_Required", 3, 5}, {":comment", 2, 5}}},
};

void PrintTo(const CursorCase& c, std::ostream* out)
{
    *out << c.name;
}

class EventCursorUpdate : public testing::TestWithParam<CursorCase> {};

TEST_P(EventCursorUpdate, followsTheEventsItIsGiven)
{
    EventCursor cursor;
    EXPECT_EQ(cursor.value(), std::nullopt);
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << step.type << " " << step.sequence.value_or(-99));
        cursor.update(QString::fromLatin1(step.type), step.sequence);
        EXPECT_EQ(cursor.value(), step.valueAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, EventCursorUpdate, testing::ValuesIn(cursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventCursor, sequenceFromDataWinsOverTheId)
{
    EXPECT_EQ(EventCursor::sequence(7, "4"_ba), 7);
    EXPECT_EQ(EventCursor::sequence(-1, "4"_ba), -1);
    EXPECT_EQ(EventCursor::sequence(std::nullopt, " 4\t"_ba), 4);
    EXPECT_EQ(EventCursor::sequence(std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
