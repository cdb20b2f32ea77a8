// The hub's routing suggestion applied to the talk controller: a notice, or a voice draft under
// review with its pre-selected recipient, or a held card answer to confirm.

#include "talk/MacPushToTalk.h"

#include "talk/RecipientChoices.h"
#include "talk/RoutingVerdict.h"
#include "talk/TalkHold.h"

void MacPushToTalk::applyRouting(const Suggestion& suggestion, bool continued)
{
    // Worked out before anything below is changed: the context reads the continuation prefix,
    // which is then cleared.
    const RoutingVerdict verdict =
        routingVerdict(suggestion, continued,
                       RoutingContext{m_continuationPrefix, m_lockedRecipient, m_pairing, eligibleRecipients()});
    // Cancels before any part of the suggestion is published, so the review never shows it.
    if (verdict.kind == RoutingVerdict::Kind::cancelCapture) {
        cancel();
        return;
    }
    m_continuationPrefix.reset();
    publish(m_isContinuing, false, &MacPushToTalk::isContinuingChanged);
    publish(m_livePartial, QString(), &MacPushToTalk::livePartialChanged);
    publish(m_suggestion, std::optional(suggestion), &MacPushToTalk::suggestionChanged);
    publish(m_target, std::optional<SessionCard>(), &MacPushToTalk::targetChanged);
    // Cleared for every verdict, so that only the review case below can make a draft eligible for
    // automatic sending.
    m_autoEligible = false;
    publish(m_reviewError, std::optional<QString>(), &MacPushToTalk::reviewErrorChanged);
    publish(m_countdownPaused, false, &MacPushToTalk::countdownPausedChanged);
    switch (verdict.kind) {
    case RoutingVerdict::Kind::notice:
        noticeStep(verdict.notice);
        return;
    // No target is set in this case, so pendingDelivery returns nothing and the ordinary send
    // cannot take the card answer.
    case RoutingVerdict::Kind::confirmHeldAnswer:
        if (m_hold)
            m_hold->stop();
        break;
    case RoutingVerdict::Kind::review:
        publish(m_draft, verdict.draft, &MacPushToTalk::draftChanged);
        publish(m_target, verdict.target, &MacPushToTalk::targetChanged);
        // This only permits a countdown. startCountdown still checks the surroundings and the
        // delivery before it counts.
        m_autoEligible = verdict.autoEligible;
        break;
    case RoutingVerdict::Kind::cancelCapture:
        return;
    }
    // The phase changes last, so whoever reacts to it finds the suggestion, draft and target in
    // place.
    setPhase(Phase::choose);
}

QList<SessionCard> MacPushToTalk::verdictCandidates() const
{
    // The leading colons pick the free function. Without them the name would find this member,
    // which takes no arguments.
    return ::verdictCandidates(m_suggestion, eligibleRecipients());
}

QList<SessionCard> MacPushToTalk::recipientChoices() const
{
    return ::recipientChoices(m_suggestion, eligibleRecipients());
}
