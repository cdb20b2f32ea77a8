/*
 * Maps a routing suggestion to the one thing its capture becomes: dropped, a notice, a draft to
 * review or a held answer to confirm. routingVerdict tests the speaker and the held answer before
 * it reads the verdict text, then hands empty and message verdicts to their own helpers. The
 * helpers only read the context and return a value.
 */
#include "talk/RoutingVerdict.h"

#include "hub/DisplayText.h"
#include "platform/StringTable.h"
#include "talk/NewThreadRequest.h"
#include "talk/RecipientChoices.h"
#include "talk/RecipientPreselection.h"
#include "talk/VoiceDraft.h"

using namespace Qt::StringLiterals;

namespace {

using Kind = RoutingVerdict::Kind;

RoutingVerdict notice(const char* english, const char* table = DefaultStringTable)
{
    return {Kind::notice, sanitizedDisplayLines(localized(english, table)), {}, std::nullopt, false};
}

RoutingVerdict review(QString draft, std::optional<SessionCard> target, bool autoEligible)
{
    return {Kind::review, QString(), std::move(draft), std::move(target), autoEligible};
}

// A held answer is only confirmed by a capture aimed at its own thread, under the pairing it was
// obtained through.
RoutingVerdict heldAnswerVerdict(const HeldCardAnswer& answer, const RoutingContext& context)
{
    // Without a locked recipient the answer counts as not aimed at its thread, and the capture
    // ends in the notice.
    const bool aimedAtAnswer = context.lockedRecipient
                               && isSameRecipient(answer.origin, answer.thread, *context.lockedRecipient);
    if (aimedAtAnswer && context.pairing == answer.pairing)
        return {Kind::confirmHeldAnswer, QString(), QString(), std::nullopt, false};
    return notice("The answer belongs to a different thread.");
}

// An empty capture that was extending a draft brings the earlier text back for review instead of
// losing it.
RoutingVerdict emptyVerdict(const RoutingContext& context)
{
    const std::optional<QString>& prefix = context.continuationPrefix;
    if (!prefix || prefix->isEmpty())
        return notice("Didn’t catch that.");
    std::optional<SessionCard> target;
    // A lock that is no longer eligible leaves the review without a target.
    if (context.lockedRecipient)
        target = matchingEligibleRecipient(*context.lockedRecipient, context.eligibleRecipients);
    return review(*prefix, std::move(target), false);
}

RoutingVerdict messageVerdict(const Suggestion& suggestion, bool continued, const RoutingContext& context)
{
    // Checked on the transcript, before the message is joined with any earlier draft.
    if (isNewThreadRequest(suggestion.transcript))
        return notice("New thread requests can’t be sent as messages.");
    QString draft = joinedVoiceDraft(suggestion.message, context.continuationPrefix, continued);
    if (draft.isEmpty())
        return notice("Didn’t catch that.");
    const QList<SessionCard> candidates = verdictCandidates(suggestion, context.eligibleRecipients);
    if (candidates.isEmpty())
        return notice("No available destination.");
    // preselectRecipient has to read the draft before the next statement moves it away.
    RecipientPreselection chosen = preselectRecipient(suggestion, candidates, context.lockedRecipient, draft);
    return review(std::move(draft), std::move(chosen.target), chosen.autoEligible);
}

}  // namespace

RoutingVerdict routingVerdict(const Suggestion& suggestion, bool continued, const RoutingContext& context)
{
    // This comes first so that a rejected speaker can neither confirm a held answer nor get a
    // draft into review.
    if (suggestion.rejectedSpeaker)
        return {Kind::cancelCapture, QString(), QString(), std::nullopt, false};
    if (suggestion.heldAnswer)
        return heldAnswerVerdict(*suggestion.heldAnswer, context);

    const QString& verdict = suggestion.verdict;
    if (verdict == u"skip"_s)
        return notice("Skipped");
    if (verdict == u"card_answered"_s)
        return notice("Answered");
    if (verdict == u"card_retry"_s)
        return notice("The recording didn’t match a card option.", "MacTalkDelivery");
    if (verdict == u"unroutable"_s)
        return notice("That session can’t receive messages.");
    if (verdict == u"empty"_s)
        return emptyVerdict(context);
    if (verdict == u"send"_s || verdict == u"tie"_s || verdict == u"none"_s || verdict == u"ask"_s)
        return messageVerdict(suggestion, continued, context);
    // A verdict outside the known set lands here, so it never opens a review.
    return notice("Unknown routing response. Nothing was sent.");
}
