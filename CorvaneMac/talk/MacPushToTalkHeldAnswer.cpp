// Confirming a card answer that the hub held for the user: the checks before it is sent, the
// answer call with a fresh delivery key, and what its result becomes.

#include "talk/MacPushToTalk.h"

#include "hub/MacDeliveryKey.h"
#include "live/HubFailureKind.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "talk/CardAnswerNotice.h"
#include "talk/RecipientChoices.h"
#include "talk/detail/CallEnding.h"

namespace {

QString unavailableText()
{
    return localized("This answer is no longer available.");
}

}  // namespace

// Runs in two stages: the checks here happen at once, then the task started below repeats those
// that can change before the answer leaves. A refusal at this point sends nothing and leaves the
// phase as it was.
void MacPushToTalk::confirmHeldAnswer(HeldCardAnswer answer, bool resend)
{
    // The flag must match the state: with an unresolved delivery, a plain confirm (false against
    // true) is ignored and only a resend that canResend() accepts goes on; with none, a resend is
    // ignored.
    if (resend != m_unresolvedDelivery || (resend && !canResend()))
        return;
    if (!heldAnswerApplies(answer)) {
        publish(m_reviewError, std::optional(unavailableText()), &MacPushToTalk::reviewErrorChanged);
        return;
    }
    setPhase(Phase::sending);
    // The dereference of m_lockedRecipient relies on heldAnswerApplies having found it set.
    // Recipient, hub and generation are captured now, so the task works with what was confirmed
    // even if the members change later.
    m_work = AsyncTask::start("held card answer",
                              [self = QPointer(this), generation = m_generation, answer = std::move(answer),
                               locked = *m_lockedRecipient, hub = currentHub()](CancelToken token) {
                                  return deliverHeldAnswer(self, generation, answer, locked, hub, std::move(token));
                              });
}

bool MacPushToTalk::heldAnswerApplies(const HeldCardAnswer& answer) const
{
    // The answer passed in must equal the one under review, so a confirmation of an answer since
    // replaced is refused.
    if (m_phase != Phase::choose || !m_suggestion || m_suggestion->heldAnswer != answer)
        return false;
    // An answer that expires exactly now already counts as expired.
    if (!(answer.expiresAt > m_clock.wallTime()))
        return false;
    const std::shared_ptr<MacTalkHub> hub = currentHub();
    if (!hub || hub->pairing() != answer.pairing || !m_hooks.appIsActive())
        return false;
    return m_lockedRecipient && matchingEligibleRecipient(*m_lockedRecipient)
        && isSameRecipient(answer.origin, answer.thread, *m_lockedRecipient);
}

// The parameters are taken by value because the coroutine keeps using them after it suspends, when
// the caller's copies may be gone.
QCoro::Task<> MacPushToTalk::deliverHeldAnswer(QPointer<MacPushToTalk> self, qint64 generation, HeldCardAnswer answer,
                                               SessionCard lockedRecipient, std::shared_ptr<MacTalkHub> hub,
                                               CancelToken token)
{
    if (!self || self->m_generation != generation)
        co_return;
    // Everything that allowed the confirmation must still hold when the answer leaves.
    const bool stillApplies = !token.isCancelled() && self->currentHub() && answer.expiresAt > self->m_clock.wallTime()
        && self->matchingEligibleRecipient(lockedRecipient) && self->m_hooks.appIsActive();
    // The phase is already sending here, so publishing an error alone would not be enough: the
    // user has to be brought back to the review.
    if (!stillApplies) {
        self->returnToReview(unavailableText());
        co_return;
    }
    const bool receiptsAdvertised = self->m_hooks.deliveryReceiptsAdvertised();
    const CallEnding<MacCardAnswerResult> sent =
        co_await endingOf(hub->answerCard(answer, std::make_shared<MacDeliveryKey>(), receiptsAdvertised, token));
    // The controller may have been destroyed during the call, so self is tested before anything is
    // read through it.
    if (!self || self->m_generation != generation || token.isCancelled() || !self->currentHub())
        co_return;  // a cancel or a new pairing drops the result
    if (sent.result)
        self->applyCardAnswerResult(*sent.result);
    else
        self->returnToReview(hubFailureText(sent.failure));
}

void MacPushToTalk::applyCardAnswerResult(MacCardAnswerResult result)
{
    switch (result) {
    case MacCardAnswerResult::answered:
        noticeStep(localized("Answered"));
        return;
    case MacCardAnswerResult::settled:
    case MacCardAnswerResult::closed:
        // The dereference needs cardAnswerNotice to have a text for each result routed here; the
        // same holds for the pending and unknown results below.
        noticeStep(*cardAnswerNotice(result));
        return;
    case MacCardAnswerResult::pending:
    case MacCardAnswerResult::unknown:
        // Only an answer whose card is still open may be sent again.
        publish(m_unconfirmedCardIsOpen, result == MacCardAnswerResult::pending,
                &MacPushToTalk::unconfirmedCardIsOpenChanged);
        // From here on confirmHeldAnswer accepts only a resend, so a second plain confirm cannot
        // send the answer again.
        publish(m_unresolvedDelivery, true, &MacPushToTalk::unresolvedDeliveryChanged);
        returnToReview(*cardAnswerNotice(result));
        return;
    }
}
