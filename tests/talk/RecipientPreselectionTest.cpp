/*
 * Checks when a recipient is chosen in advance and when the message may also go out by itself.
 * Each row starts from one safe suggestion for build, changes what its rule is about, and states
 * both results. The second result is the stricter one: no row allows automatic sending without a
 * preselected target.
 */
#include "talk/RecipientPreselection.h"

#include "RoutingCards.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const SessionCard build = recipient(u"laptop"_s, u"build"_s);
const SessionCard docs = recipient(u"laptop"_s, u"docs"_s);

// verdictCandidates holds the eligible cards passed to preselectRecipient, separate from
// suggestion.candidates, so a row can make either list ambiguous.
struct PreselectionRow {
    const char* name;
    std::function<void(Suggestion&)> change;
    QList<SessionCard> verdictCandidates;
    std::optional<SessionCard> locked;
    QString draft;
    bool preselected;
    bool autoEligible;
};

// GoogleTest finds this by the row's namespace and prints the name in place of the raw bytes.
void PrintTo(const PreselectionRow& row, std::ostream* out)
{
    *out << row.name;
}

class Preselection : public testing::TestWithParam<PreselectionRow> {};

TEST_P(Preselection, picksTheSingleSafeCandidateAndJudgesAutomaticSending)
{
    const PreselectionRow& row = GetParam();
    Suggestion suggestion = safeSend({build});
    row.change(suggestion);

    const RecipientPreselection chosen = preselectRecipient(suggestion, row.verdictCandidates, row.locked, row.draft);

    // value(0) gives a default card for an empty list, where an index would be out of range.
    EXPECT_EQ(chosen.target, row.preselected ? std::optional(row.verdictCandidates.value(0)) : std::nullopt);
    EXPECT_EQ(chosen.autoEligible, row.autoEligible);
}

const auto unchanged = [](Suggestion&) {};
const QString plain = u"Run the tests"_s;

// A shell character in the draft, or a lock on another recipient, stops only the automatic
// sending, and a named address lifts the effect of that lock. A risky suggestion keeps its target
// only if autoSendVoice is explicitly false; absent or true, it loses the target too. Two
// candidates in either list leave nothing preselected.
const PreselectionRow preselectionRows[] = {
    {"safe send", unchanged, {build}, std::nullopt, plain, true, true},
    {"semicolon in the draft", unchanged, {build}, std::nullopt, u"cd src; make"_s, true, false},
    {"pipe in the draft", unchanged, {build}, std::nullopt, u"ls | wc"_s, true, false},
    {"locked to the target", unchanged, {build}, build, plain, true, true},
    {"locked elsewhere", unchanged, {build}, docs, plain, true, false},
    {"locked elsewhere, address named", [](Suggestion& s) { s.address = u"Builder"_s; }, {build}, docs, plain, true,
     true},
    {"locked elsewhere, blank address", [](Suggestion& s) { s.address = u" \n "_s; }, {build}, docs, plain, true,
     false},
    {"risky, auto-send absent", [](Suggestion& s) { s.risky = true, s.autoSendVoice.reset(); }, {build},
     std::nullopt, plain, false, false},
    {"risky, auto-send true", [](Suggestion& s) { s.risky = true; }, {build}, std::nullopt, plain, false, false},
    {"risky, auto-send false", [](Suggestion& s) { s.risky = true, s.autoSendVoice = false; }, {build},
     std::nullopt, plain, true, false},
    {"auto-send absent", [](Suggestion& s) { s.autoSendVoice.reset(); }, {build}, std::nullopt, plain, true, false},
    {"uncertain", [](Suggestion& s) { s.uncertain = true; }, {build}, std::nullopt, plain, true, false},
    {"tripwire", [](Suggestion& s) { s.tripwireRisky = true; }, {build}, std::nullopt, plain, false, false},
    {"tie", [](Suggestion& s) { s.verdict = u"tie"_s; }, {build}, std::nullopt, plain, false, false},
    {"two candidates from the hub", [](Suggestion& s) { s.candidates = {build, docs}; }, {build}, std::nullopt, plain,
     false, false},
    {"two eligible candidates", unchanged, {build, docs}, std::nullopt, plain, false, false},
};

INSTANTIATE_TEST_SUITE_P(Rules, Preselection, testing::ValuesIn(preselectionRows));

}  // namespace
