/*
 * Works out which eligible cards a routed draft can be offered to. Cards named by the suggestion
 * are filtered for reachability and swapped for their eligible copies. verdictCandidates picks one
 * of the suggestion's two lists, and recipientChoices merges both with the remaining eligible
 * cards.
 */
#include "talk/RecipientChoices.h"

using namespace Qt::StringLiterals;

namespace {

bool sameBytes(const QString& a, const QString& b)
{
    return a.toUtf8() == b.toUtf8();
}

// Cards the hub can deliver to, replaced by their current eligible copies.
QList<SessionCard> reachableEligible(const QList<SessionCard>& cards, const QList<SessionCard>& eligible)
{
    // The route and online tests read the card passed in, but the card that is kept is the
    // eligible one.
    QList<SessionCard> reachable;
    for (const SessionCard& card : cards) {
        if (!card.route || card.online == false)
            continue;
        if (std::optional<SessionCard> current = matchingEligibleRecipient(card, eligible))
            reachable.append(*std::move(current));
    }
    return reachable;
}

// Searches the growing list for each card, so repeats within `cards` are dropped too and the first
// position wins: [A] with [B, A, B] becomes [A, B].
void appendNewRecipients(QList<SessionCard>& into, const QList<SessionCard>& cards)
{
    for (const SessionCard& card : cards) {
        const bool listed = std::any_of(into.cbegin(), into.cend(),
                                        [&](const SessionCard& other) { return isSameRecipient(card, other); });
        if (!listed)
            into.append(card);
    }
}

}  // namespace

bool isSameRecipient(const QString& origin, const QString& thread, const SessionCard& card)
{
    return sameBytes(origin, card.origin) && sameBytes(thread, card.thread);
}

bool isSameRecipient(const SessionCard& a, const SessionCard& b)
{
    return isSameRecipient(a.origin, a.thread, b);
}

std::optional<SessionCard> matchingEligibleRecipient(const SessionCard& card, const QList<SessionCard>& eligible)
{
    for (const SessionCard& candidate : eligible) {
        if (isSameRecipient(card, candidate))
            return candidate;
    }
    return std::nullopt;
}

bool isDeliverableVerdict(const QString& verdict)
{
    return verdict == u"send"_s || verdict == u"tie"_s || verdict == u"none"_s || verdict == u"ask"_s
           || verdict == u"unroutable"_s;
}

QList<SessionCard> verdictCandidates(const std::optional<Suggestion>& suggestion, const QList<SessionCard>& eligible)
{
    if (!suggestion)
        return {};
    const QString& verdict = suggestion->verdict;
    // A tie or send stays with the candidates even when they are empty; none falls back to the
    // sessions in that case, and any other verdict uses the sessions.
    const bool fromCandidates = verdict == u"tie"_s || verdict == u"send"_s
                                || (verdict == u"none"_s && !suggestion->candidates.isEmpty());
    return reachableEligible(fromCandidates ? suggestion->candidates : suggestion->sessions, eligible);
}

QList<SessionCard> recipientChoices(const std::optional<Suggestion>& suggestion, const QList<SessionCard>& eligible)
{
    if (!suggestion || !isDeliverableVerdict(suggestion->verdict))
        return {};
    QList<SessionCard> choices;
    // The order of these calls is the order on offer: reachable sessions [B], candidates [A, B]
    // and eligible [A, B, C] give [B, A, C].
    appendNewRecipients(choices, reachableEligible(suggestion->sessions, eligible));
    appendNewRecipients(choices, verdictCandidates(suggestion, eligible));
    appendNewRecipients(choices, eligible);
    return choices;
}
