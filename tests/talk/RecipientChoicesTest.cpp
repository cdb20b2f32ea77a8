/*
 * Checks how the recipients offered for a suggestion are chosen and ordered. verdictCandidates
 * takes the cards from the list that fits the verdict, and recipientChoices puts sessions first,
 * then candidates, then the other eligible cards. Both take the hub's cards only as pointers to a
 * recipient and return the matching cards from the eligible list.
 */
#include "talk/RecipientChoices.h"

#include "RoutingCards.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const SessionCard build = recipient(u"laptop"_s, u"build"_s);
const SessionCard docs = recipient(u"laptop"_s, u"docs"_s);
const SessionCard deploy = recipient(u"server"_s, u"deploy"_s);
const SessionCard notes = recipient(u"server"_s, u"notes"_s);
// The order counts: recipients the suggestion doesn't mention are offered in this order.
const QList<SessionCard> eligible = {build, docs, deploy, notes};

QStringList threads(const QList<SessionCard>& cards)
{
    QStringList names;
    for (const SessionCard& card : cards)
        names.append(card.thread);
    return names;
}

// safeSend copies the candidates into the sessions as well, so the sessions are replaced here to
// let a test tell the two lists apart.
Suggestion suggestion(const QString& verdict, QList<SessionCard> candidates, QList<SessionCard> sessions)
{
    Suggestion suggestion = safeSend(candidates);
    suggestion.verdict = verdict;
    suggestion.sessions = std::move(sessions);
    return suggestion;
}

// Label and online state may differ for the same recipient, but origin and thread must be equal
// character for character.
TEST(RecipientChoices, sameRecipientComparesOriginAndThreadExactly)
{
    SessionCard relabelled = build;
    relabelled.label = u"Other label"_s;
    relabelled.online = false;
    EXPECT_TRUE(isSameRecipient(build, relabelled));

    // "é" precomposed and decomposed look alike but are different identifiers.
    EXPECT_FALSE(isSameRecipient(recipient(u"laptop"_s, u"caf\u00e9"_s), recipient(u"laptop"_s, u"cafe\u0301"_s)));
    EXPECT_FALSE(isSameRecipient(build, recipient(u"Laptop"_s, u"build"_s)));
    // Origin and thread are not run together.
    EXPECT_FALSE(isSameRecipient(recipient(u"a"_s, u"bc"_s), recipient(u"ab"_s, u"c"_s)));
}

// "send" and "tie" use the candidates, "ask" and "unroutable" the sessions. "none" uses the
// candidates and falls back to the sessions when there are none.
TEST(RecipientChoices, candidatesComeFromTheListTheVerdictNames)
{
    struct Row {
        const char* verdict;
        QList<SessionCard> candidates;
        QStringList expected;
    } const rows[] = {
        {"send", {docs}, {u"docs"_s}},
        {"tie", {deploy, docs}, {u"deploy"_s, u"docs"_s}},
        {"none", {docs}, {u"docs"_s}},
        {"none", {}, {u"build"_s, u"notes"_s}},
        {"ask", {docs}, {u"build"_s, u"notes"_s}},
        {"unroutable", {docs}, {u"build"_s, u"notes"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.verdict);
        EXPECT_EQ(threads(verdictCandidates(suggestion(QString::fromUtf8(row.verdict), row.candidates, {build, notes}),
                                            eligible)),
                  row.expected);
    }
    EXPECT_TRUE(verdictCandidates(std::nullopt, eligible).isEmpty());
}

// Of five candidates two remain. The offline one, the one without a route and the one not in the
// eligible list drop out, while an unknown online state doesn't rule a recipient out.
TEST(RecipientChoices, candidatesAreTheCurrentEligibleCardsOfReachableRecipients)
{
    SessionCard stale = build;
    stale.label = u"stale"_s;
    SessionCard offline = docs;
    offline.online = false;
    SessionCard routeless = deploy;
    routeless.route.reset();
    const SessionCard stranger = recipient(u"desktop"_s, u"other"_s);
    SessionCard unknownOnline = notes;
    unknownOnline.online.reset();

    const QList<SessionCard> candidates =
        verdictCandidates(suggestion(u"tie"_s, {offline, stale, routeless, stranger, unknownOnline}, {}), eligible);

    // Whole cards are compared, so the "stale" label would fail here if the hub's copy were
    // returned in place of the eligible card.
    EXPECT_EQ(candidates, (QList<SessionCard>{build, notes}));
}

// In the first case the sessions give notes and docs, the candidate adds deploy, and build is left
// over.
TEST(RecipientChoices, offersSessionsThenCandidatesThenEveryoneElseOnce)
{
    EXPECT_EQ(threads(recipientChoices(suggestion(u"unroutable"_s, {deploy}, {notes, docs}), eligible)),
              (QStringList{u"notes"_s, u"docs"_s, u"build"_s, u"deploy"_s}));
    // deploy is both a session and a candidate, but it appears once, at its earlier place.
    EXPECT_EQ(threads(recipientChoices(suggestion(u"tie"_s, {docs, deploy}, {deploy}), eligible)),
              (QStringList{u"deploy"_s, u"docs"_s, u"build"_s, u"notes"_s}));

    SessionCard staleSession = notes;
    staleSession.label = u"stale"_s;
    EXPECT_EQ(recipientChoices(suggestion(u"send"_s, {}, {staleSession}), eligible).first(), notes);

    // These verdicts offer nobody, even with a usable candidate. "Send" is among them because
    // verdicts are compared with their case.
    for (const QString& verdict : {u"skip"_s, u"empty"_s, u"card_retry"_s, u"Send"_s}) {
        SCOPED_TRACE(verdict.toStdString());
        EXPECT_TRUE(recipientChoices(suggestion(verdict, {docs}, {docs}), eligible).isEmpty());
    }
    EXPECT_TRUE(recipientChoices(std::nullopt, eligible).isEmpty());
}

}  // namespace
