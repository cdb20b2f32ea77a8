/*
 * Checks how routingVerdict turns a hub suggestion and the state of the capture into one result: a
 * notice, a draft to review, a held answer to confirm, or a cancelled capture. The tests also fix
 * which rule goes first. A rejected speaker outweighs everything, a held answer comes before the
 * verdict, and only then does the verdict's text count. For a review they check the joined draft,
 * the preselected target and whether it may be sent by itself.
 */
#include "talk/RoutingVerdict.h"

#include "RoutingCards.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = RoutingVerdict::Kind;

const SessionCard build = recipient(u"laptop"_s, u"build"_s);
const SessionCard docs = recipient(u"laptop"_s, u"docs"_s);
// Used both in the held answer and in the context, so the two pairings match unless a test
// replaces one.
const Pairing homeHub(u"https://hub.example.ts.net"_s, u"token-1"_s);

// An answer that belongs to the card's origin and thread under homeHub. The time is left null.
HeldCardAnswer heldAnswerFor(const SessionCard& card)
{
    return {u"card-1"_s, card.origin, card.thread, u"Ship it?"_s, u"Yes"_s, 0, QDateTime(), u"request-1"_s, homeHub};
}

// A context with no locked recipient and no earlier draft. Tests that need those set them
// afterwards.
RoutingContext reachable(QList<SessionCard> eligible = {build, docs})
{
    RoutingContext context;
    context.eligibleRecipients = std::move(eligible);
    context.pairing = homeHub;
    return context;
}

// notice and draft exclude each other in the table: a notice row has an empty draft, and a review
// row an empty notice.
struct VerdictRow {
    const char* verdict;
    std::optional<QString> prefix;
    Kind kind;
    QString notice;
    QString draft;
};

// Adds whether a prefix is set, because "empty" and "send" occur in several rows that differ in
// it.
void PrintTo(const VerdictRow& row, std::ostream* out)
{
    *out << '"' << row.verdict << '"' << (row.prefix ? " with a prefix" : "");
}

class VerdictTable : public testing::TestWithParam<VerdictRow> {};

// Only the verdict and the prefix vary. The single candidate is safe and reachable, so no other
// rule can cause a notice.
TEST_P(VerdictTable, turnsEachVerdictIntoItsNoticeOrReview)
{
    const VerdictRow& row = GetParam();
    Suggestion suggestion = safeSend({build}, u"Run the tests"_s);
    suggestion.verdict = QString::fromUtf8(row.verdict);
    RoutingContext context = reachable();
    context.continuationPrefix = row.prefix;

    const RoutingVerdict verdict = routingVerdict(suggestion, false, context);

    EXPECT_EQ(verdict.kind, row.kind);
    EXPECT_EQ(verdict.notice, row.notice);
    EXPECT_EQ(verdict.draft, row.draft);
}

// An "empty" verdict brings back an earlier draft if there is one, and an empty prefix counts as
// none. A "send" joins the two with a space: "Fix the build" and "Run the tests" become "Fix the
// build Run the tests".
const VerdictRow verdictRows[] = {
    {"skip", std::nullopt, Kind::notice, u"Skipped"_s, {}},
    {"card_answered", std::nullopt, Kind::notice, u"Answered"_s, {}},
    {"card_retry", std::nullopt, Kind::notice, u"The recording didn’t match a card option."_s, {}},
    {"unroutable", std::nullopt, Kind::notice, u"That session can’t receive messages."_s, {}},
    {"empty", std::nullopt, Kind::notice, u"Didn’t catch that."_s, {}},
    {"empty", u""_s, Kind::notice, u"Didn’t catch that."_s, {}},
    {"empty", u"Fix the build"_s, Kind::review, {}, u"Fix the build"_s},
    {"send", std::nullopt, Kind::review, {}, u"Run the tests"_s},
    {"tie", std::nullopt, Kind::review, {}, u"Run the tests"_s},
    {"none", std::nullopt, Kind::review, {}, u"Run the tests"_s},
    {"ask", std::nullopt, Kind::review, {}, u"Run the tests"_s},
    {"send", u"Fix the build"_s, Kind::review, {}, u"Fix the build Run the tests"_s},
    // Verdicts are compared exactly.
    {"Send", std::nullopt, Kind::notice, u"Unknown routing response. Nothing was sent."_s, {}},
    {"send ", std::nullopt, Kind::notice, u"Unknown routing response. Nothing was sent."_s, {}},
    {"", std::nullopt, Kind::notice, u"Unknown routing response. Nothing was sent."_s, {}},
};

INSTANTIATE_TEST_SUITE_P(Verdicts, VerdictTable, testing::ValuesIn(verdictRows));

// The held answer and the lock fit each other, so without the rejection this would be confirmed.
// The result must be a cancellation without a notice all the same.
TEST(RoutingVerdict, aRejectedSpeakerCancelsWhateverTheVerdict)
{
    for (const QString& verdict : {u"send"_s, u"skip"_s, u"empty"_s, u"bogus"_s}) {
        SCOPED_TRACE(verdict.toStdString());
        Suggestion suggestion = safeSend({build});
        suggestion.verdict = verdict;
        suggestion.rejectedSpeaker = true;
        suggestion.heldAnswer = heldAnswerFor(build);
        RoutingContext context = reachable();
        context.lockedRecipient = build;

        const RoutingVerdict result = routingVerdict(suggestion, false, context);

        EXPECT_EQ(result.kind, Kind::cancelCapture);
        EXPECT_TRUE(result.notice.isEmpty());
    }
}

// Origin, thread, hub address and token must all match. The rows change them one at a time: docs
// shares the origin with build but not the thread, and the desktop card shares the thread but not
// the origin.
TEST(RoutingVerdict, aHeldAnswerIsConfirmedOnlyByACaptureAimedAtItsThreadUnderItsPairing)
{
    const QString elsewhere = u"The answer belongs to a different thread."_s;
    struct Row {
        const char* name;
        std::optional<SessionCard> locked;
        std::optional<Pairing> controllerPairing;
        Kind kind;
        QString notice;
    } const rows[] = {
        {"aimed at its thread", build, homeHub, Kind::confirmHeldAnswer, {}},
        {"not aimed", std::nullopt, homeHub, Kind::notice, elsewhere},
        {"aimed at another thread", docs, homeHub, Kind::notice, elsewhere},
        {"another origin", recipient(u"desktop"_s, u"build"_s), homeHub, Kind::notice, elsewhere},
        {"another token", build, Pairing(u"https://hub.example.ts.net"_s, u"token-2"_s), Kind::notice, elsewhere},
        {"another hub", build, Pairing(u"https://other.example.ts.net"_s, u"token-1"_s), Kind::notice, elsewhere},
        {"no pairing remembered", build, std::nullopt, Kind::notice, elsewhere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The verdict is not looked at while an answer is held.
        Suggestion suggestion = safeSend({build});
        // On its own this verdict gives the notice about a card option, so a different result
        // shows that the held answer was judged first.
        suggestion.verdict = u"card_retry"_s;
        suggestion.heldAnswer = heldAnswerFor(build);
        RoutingContext context = reachable();
        context.lockedRecipient = row.locked;
        context.pairing = row.controllerPairing;

        const RoutingVerdict result = routingVerdict(suggestion, false, context);

        EXPECT_EQ(result.kind, row.kind);
        EXPECT_EQ(result.notice, row.notice);
        // Even a confirmed answer carries no target and is not marked for automatic sending.
        EXPECT_FALSE(result.target);
        EXPECT_FALSE(result.autoEligible);
    }
}

// Nothing new was heard, so the earlier draft returns with the locked recipient as its target. The
// hub's own candidate, docs, is ignored.
TEST(RoutingVerdict, extendingWithNothingHeardBringsBackTheDraftForTheLockedRecipient)
{
    Suggestion suggestion = safeSend({docs});
    suggestion.verdict = u"empty"_s;
    // An outdated copy of the card. The result must hold the current card from the eligible list,
    // as the comparison with build shows.
    SessionCard lockedCopy = build;
    lockedCopy.label = u"older label"_s;
    RoutingContext context = reachable();
    context.continuationPrefix = u"Fix the build"_s;
    context.lockedRecipient = lockedCopy;

    const RoutingVerdict result = routingVerdict(suggestion, false, context);

    EXPECT_EQ(result, (RoutingVerdict{Kind::review, {}, u"Fix the build"_s, build, false}));

    // Once the locked recipient is no longer eligible, the target stays empty and docs doesn't
    // take its place.
    context.eligibleRecipients = {docs};
    EXPECT_EQ(routingVerdict(suggestion, false, context).target, std::nullopt);
}

TEST(RoutingVerdict, aSingleSafeSendIsPreselectedAndMayGoOutByItself)
{
    const RoutingVerdict result = routingVerdict(safeSend({build}), false, reachable());

    EXPECT_EQ(result, (RoutingVerdict{Kind::review, {}, u"Run the tests"_s, build, true}));
}

// The pipe comes from the earlier draft and not from the new words, so the joined text has to be
// judged and not just the hub's message. The target is still preselected, and only the automatic
// sending is withheld.
TEST(RoutingVerdict, aJoinedDraftThatLooksLikeAShellCommandIsNotSentByItself)
{
    RoutingContext context = reachable();
    context.continuationPrefix = u"ls src |"_s;

    const RoutingVerdict result = routingVerdict(safeSend({build}, u"grep main"_s), false, context);

    EXPECT_EQ(result.draft, u"ls src | grep main"_s);
    EXPECT_EQ(result.target, build);
    EXPECT_FALSE(result.autoEligible);
}

TEST(RoutingVerdict, refusesNewThreadRequestsEmptyDraftsAndUnreachableCandidates)
{
    Suggestion newThread = safeSend({build});
    // Only the transcript is changed; the message is still "Run the tests". The request is
    // recognised despite the leading spaces and the capitals.
    newThread.transcript = u"  New Thread about the release"_s;
    EXPECT_EQ(routingVerdict(newThread, false, reachable()).notice, u"New thread requests can’t be sent as messages."_s);

    // The text holds a zero-width space, which Qt doesn't count as whitespace, so plain trimming
    // would not leave it empty.
    Suggestion blank = safeSend({build}, u" \n\u200B "_s);
    EXPECT_EQ(routingVerdict(blank, false, reachable()).notice, u"Didn’t catch that."_s);

    // The eligible list still has build online and docs with a route, so it is the state in the
    // hub's own card that rules these two out. The stranger is reachable but not eligible.
    SessionCard offline = build;
    offline.online = false;
    SessionCard routeless = docs;
    routeless.route.reset();
    const SessionCard stranger = recipient(u"desktop"_s, u"other"_s);
    for (const SessionCard& candidate : {offline, routeless, stranger}) {
        SCOPED_TRACE(candidate.thread.toStdString());
        const RoutingVerdict result = routingVerdict(safeSend({candidate}), false, reachable());
        EXPECT_EQ(result.kind, Kind::notice);
        EXPECT_EQ(result.notice, u"No available destination."_s);
    }
}

// With true as the second argument the hub's message already contains the earlier draft. Joining
// again would give "Fix the build Fix the build and test".
TEST(RoutingVerdict, aContinuedCaptureKeepsOnlyTheHubsMessage)
{
    RoutingContext context = reachable();
    context.continuationPrefix = u"Fix the build"_s;

    EXPECT_EQ(routingVerdict(safeSend({build}, u"Fix the build and test"_s), true, context).draft,
              u"Fix the build and test"_s);
}

}  // namespace
