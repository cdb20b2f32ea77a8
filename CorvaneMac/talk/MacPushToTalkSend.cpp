// Sending the reviewed voice draft: the checks that the delivery is still the one reviewed, the
// hub's tell, and what its answer shows.

#include "talk/MacPushToTalk.h"

#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "live/HubFailureKind.h"
#include "platform/StringTable.h"
#include "talk/TalkHold.h"

namespace {

QString destinationUnavailable()
{
    return localized("The reviewed destination is unavailable. Nothing was sent.");
}

// What the review card says when the hub refused or lost a tell to `card`.
QString failedDeliveryText(std::exception_ptr failure, const SessionCard& card)
{
    // A refusal with its own wording is shown alone, as the text below would wrongly leave the
    // delivery in doubt.
    if (std::optional<QString> refusal = crossMachineRefusal(failure))
        return *refusal;
    // The failure text is added after arg has run, so a "%1" inside it is not taken for a
    // placeholder.
    return localized("Couldn\u2019t confirm delivery to %1. ").arg(card.displayName()) + failureDescription(failure);
}

}  // namespace

void MacPushToTalk::sendReviewed(Delivery delivery, bool confirmed, bool automatic, bool resend)
{
    if (m_phase != Phase::choose)
        return;
    // While an earlier delivery is unresolved only a confirmed resend goes, and only then.
    if (resend != m_unresolvedDelivery)
        return;
    // A resend might deliver the same text twice, so it needs the user's confirmation and cannot
    // come from the countdown.
    if (resend && (!confirmed || automatic || !canResend()))
        return;
    const std::shared_ptr<MacTalkHub> hub = currentHub();
    // Built again from the current state, to be compared with the delivery that the caller took
    // from the review.
    const std::optional<Delivery> pending = pendingDelivery();
    if (!hub || !pending) {
        pauseAutoSend();
        publish(m_reviewError, std::optional(sanitizedDisplayLines(destinationUnavailable())),
                &MacPushToTalk::reviewErrorChanged);
        return;
    }
    // Nothing goes out but the text, recipient and pairing the user saw, to the byte.
    if (!(*pending == delivery) || pending->text.toUtf8() != delivery.text.toUtf8()
        || (delivery.needsConfirmation && !confirmed)) {
        pauseAutoSend();
        return;
    }
    // An automatic send must still meet the countdown's conditions, a manual one needs the active
    // app. Either way the draft stays under review without an error.
    if (automatic ? !autoSendAllowed() : !m_hooks.appIsActive()) {
        pauseAutoSend();
        return;
    }
    pauseAutoSend();
    publish(m_reviewError, std::optional<QString>(), &MacPushToTalk::reviewErrorChanged);
    // Leaving the choose phase here, before the task starts, makes a second call return at the
    // first check, so one review cannot start two sends.
    setPhase(Phase::sending);
    const qint64 generation = m_generation;
    // The task holds the hub that was just checked, so the tell does not move to another one if
    // the client changes.
    m_work = AsyncTask::start("reviewed delivery",
                              [self = QPointer(this), generation, delivery = std::move(delivery), automatic, hub,
                               confirmed](CancelToken token) {
                                  return deliverReviewed(self, generation, delivery, automatic, hub, confirmed,
                                                         std::move(token));
                              });
}

QCoro::Task<> MacPushToTalk::deliverReviewed(QPointer<MacPushToTalk> self, qint64 generation, Delivery delivery,
                                             bool automatic, std::shared_ptr<MacTalkHub> hub, bool confirmed,
                                             CancelToken token)
{
    if (!self || self->m_generation != generation)
        co_return;
    // The task may run later than sendReviewed, so the hub and the recipient are checked again
    // just before the tell.
    if (token.isCancelled() || !self->currentHub() || !self->matchingEligibleRecipient(delivery.card)) {
        self->returnToReview(destinationUnavailable());
        co_return;
    }
    if (automatic && !self->autoSendAllowed()) {
        // The surroundings changed since the countdown ended: nothing goes, and nothing is wrong.
        self->publish(self->m_countdownPaused, true, &MacPushToTalk::countdownPausedChanged);
        self->setPhase(Phase::choose);
        co_return;
    }
    // Each tell gets a key of its own, also when the user resends.
    const auto key = std::make_shared<MacDeliveryKey>();
    const bool receiptsAdvertised = self->m_hooks.deliveryReceiptsAdvertised();
    std::optional<MacTellResult> result;
    std::exception_ptr failure;
    try {
        result = co_await hub->tell(delivery.card, delivery.text, delivery.address, delivery.via, confirmed, key,
                                    receiptsAdvertised, token);
    } catch (...) {
        // Kept for later, so that success and failure pass the same check for a stale answer
        // before either touches the review.
        failure = std::current_exception();
    }
    // A cancel or a new pairing meanwhile drops the answer, whatever it was.
    if (!self || self->m_generation != generation || token.isCancelled() || !self->currentHub())
        co_return;
    if (result)
        self->applyTellResult(*result, delivery);
    else
        self->applyTellFailure(failure, delivery, confirmed);
}

void MacPushToTalk::applyTellResult(const MacTellResult& result, const Delivery& delivery)
{
    const QString name = delivery.card.displayName();
    switch (result.kind) {
    case MacTellResult::Kind::delivered:
        // Only a confirmed delivery stops the hold with the card. A queued one shares the rest of
        // the steps but leaves the hold alone here.
        if (m_hold)
            m_hold->stop(delivery.card);
        [[fallthrough]];
    case MacTellResult::Kind::queued:
        m_lastVoiceSentAt = monotonicNow();
        if (!m_hooks.isMuted())
            m_hooks.playSendEarcon();
        noticeStep(result.kind == MacTellResult::Kind::delivered
                       ? localized("Delivered to %1.").arg(name)
                       : localized("Queued for %1.", "MacTalkDelivery").arg(name));
        return;
    case MacTellResult::Kind::unconfirmed:
        // Set before the review returns: from then on the draft cannot be edited and sendReviewed
        // accepts only a confirmed resend.
        publish(m_unresolvedDelivery, true, &MacPushToTalk::unresolvedDeliveryChanged);
        returnToReview(unconfirmedDeliveryError());
        return;
    case MacTellResult::Kind::command:
        noticeStep(speechCommandText(result.command.value_or(MacSpeechCommand::unknown)));
        return;
    }
}

void MacPushToTalk::applyTellFailure(std::exception_ptr failure, const Delivery& delivery, bool confirmed)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HubError& error) {
        if (error.kind() == HubError::Kind::confirmationRequired) {
            if (m_suggestion) {
                Suggestion marked = *m_suggestion;
                // pendingDelivery now asks for confirmation, so the next send passes only with
                // confirmed set.
                marked.risky = true;
                // An unset autoSendVoice differs from false too, so unset and true both set the
                // mark, and only an explicit false leaves it as it was.
                if (marked.autoSendVoice != false)
                    marked.tripwireRisky = true;
                publish(m_suggestion, std::optional(std::move(marked)), &MacPushToTalk::suggestionChanged);
            }
            // An unconfirmed send loses its recipient, so the user has to choose one again. A
            // confirmed one keeps the choice.
            if (!confirmed)
                publish(m_target, std::optional<SessionCard>(), &MacPushToTalk::targetChanged);
            returnToReview(localized("Your hub wants you to confirm this one."));
            return;
        }
    } catch (...) {
    }
    // Reached by hub errors of any other kind and by every other exception, since the empty catch
    // lets them through.
    returnToReview(failedDeliveryText(failure, delivery.card));
}

void MacPushToTalk::returnToReview(const QString& text)
{
    if (m_hold)
        m_hold->stop();
    // Only the handle is dropped. This may run inside that very task, which still has to return.
    m_work.reset();
    publish(m_reviewError, std::optional(sanitizedDisplayLines(text)), &MacPushToTalk::reviewErrorChanged);
    // Last, so that the error text is in place when the review shows again.
    setPhase(Phase::choose);
}

QString MacPushToTalk::unconfirmedDeliveryError()
{
    return localized("Couldn\u2019t confirm this was sent. Check the agent before sending again.", "MacTalkDelivery");
}
