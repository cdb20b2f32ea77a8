// The processing of a finished capture: it runs in phase thinking, in the controller's work task.
// The clip is transcribed here when the settings allow it and routed as text, else uploaded; the
// hub's answer becomes a draft under review or a notice.

#include "talk/MacPushToTalk.h"

#include "hub/HubError.h"
#include "hub/MacDeliveryKey.h"
#include "hub/MacTalkRefusal.h"
#include "live/HubFailureKind.h"
#include "platform/StringTable.h"
#include "talk/detail/CallEnding.h"

namespace {

// The hub wants the audio instead of the text: it verifies the speaker, or has no text routing.
bool declinesText(const std::exception_ptr& failure)
{
    // No failure means the route call gave an answer, so there is no reason to send the audio
    // after it.
    if (!failure)
        return false;
    try {
        // An exception_ptr shows its type only when it is thrown again, so the catch clauses below
        // do the sorting.
        std::rethrow_exception(failure);
    } catch (const MacVoiceRouteError&) {
        return true;
    } catch (const HubError& error) {
        // Only these two statuses read as a hub without the text route. A 500, for example, gives
        // false, and the failure is shown instead of the audio being uploaded.
        return error.kind() == HubError::Kind::http && (error.status() == 404 || error.status() == 405);
    } catch (...) {
        return false;
    }
}

MacLocalTranscriptionRequest transcriptionRequest(const MacPushToTalk::Capture& capture,
                                                  const MacTalkRecording::FinalTranscript& preview)
{
    // An empty preview is passed as no text at all, so the transcriber need not tell an empty
    // string from a missing one.
    return {capture.samples,      preview.text.isEmpty() ? std::nullopt : std::optional(preview.text),
            preview.reachedFinal, capture.speechLanguage,
            capture.sttHints,     capture.voiceprintEnrolled,
            capture.targetTitle,  capture.sessionNames};
}

}  // namespace

QCoro::Task<> MacPushToTalk::processCapture(QPointer<MacPushToTalk> self, Capture capture, qint64 generation,
                                            CancelToken token)
{
    if (!self || !self->isCurrentCapture(generation, token))
        co_return;  // whoever cancelled the capture has reset it
    if (!self->m_hooks.captureIsAllowed()) {
        self->refuseLocked();
        co_return;
    }
    // Read once, before the first wait, so that the upload and the later decision about recovering
    // a cancelled capture work from the same value.
    const bool receiptsAdvertised = self->m_hooks.deliveryReceiptsAdvertised();
    // Shared with the upload and kept here, because applyCaptureFailure asks it afterwards whether
    // the upload had started.
    const auto key = std::make_shared<MacDeliveryKey>();
    // Each wait can outlast the controller or the capture. That is why self and the generation are
    // checked again before the members are used after it.
    const MacTalkRecording::FinalTranscript preview =
        co_await capture.recorder->finalTranscript(capture.partialTranscript, FinalTextWait);
    if (!self || !self->isCurrentCapture(generation, token))
        co_return;
    // A local copy of the hook keeps the callable alive while it is awaited, even if the
    // controller and its hooks go away meanwhile.
    const auto transcribe = self->m_hooks.transcribe;
    const std::optional<MacLocalTranscript> transcript =
        co_await transcribe(transcriptionRequest(capture, preview), token);

    CallEnding<MacCaptureOutcome> answer;
    bool continued = false;
    if (transcript) {
        if (!self || !self->isCurrentCapture(generation, token))
            co_return;
        const std::optional<QString>& prefix = capture.continuationPrefix;
        // A continued capture is routed as one sentence with the earlier text: the prefix "tell
        // the build agent" and the transcript "to stop" give "tell the build agent to stop".
        const QString text = prefix ? *prefix + u' ' + transcript->text : transcript->text;
        // endingOf hands a thrown error back as a value, so declinesText can examine it and the
        // upload below can still be awaited outside a catch block.
        answer = co_await endingOf(capture.hub->route(text, transcript->uncertain, capture.speechLanguage,
                                                      self->m_hooks.captureVoicePolicy(), capture.captureHint, token));
        continued = prefix.has_value();
    }
    // The audio goes up in two cases: there was no local transcript, or the hub declined the text.
    // Any other route failure skips the upload and ends in applyCaptureFailure.
    if (!transcript || declinesText(answer.failure)) {
        // The upload carries no prefix, so its answer must not be treated as the continuation of
        // an earlier draft.
        continued = false;
        // Audio the user cancelled while it was transcribed or routed never leaves.
        if (!self || !self->isCurrentCapture(generation, token))
            co_return;
        answer = co_await endingOf(capture.hub->sendUtterance(
            capture.audio, key, receiptsAdvertised, self->m_hooks.captureVoicePolicy(), capture.captureHint, token));
    }
    // Only the controller's existence is checked here, not whether the capture is current. The two
    // methods below must also see the ending of a cancelled capture, to report a settled answer or
    // start a recovery.
    if (!self)
        co_return;
    if (answer.result)
        self->applyCaptureOutcome(*answer.result, continued, generation, token, capture.pairing);
    else
        self->applyCaptureFailure(answer.failure, generation, token, receiptsAdvertised, key, capture.pairing);
}

void MacPushToTalk::applyCaptureOutcome(const MacCaptureOutcome& outcome, bool continued, qint64 generation,
                                        const CancelToken& token, const Pairing& pairing)
{
    // Cancellation is tested before the generation and the phase, because a question the hub has
    // already answered must be reported even though the capture is over. Other answers to a
    // cancelled capture are dropped.
    if (token.isCancelled()) {
        // The hub still answered the cancelled capture.
        if (outcome.kind == MacCaptureOutcome::Kind::settled)
            reportCancelledCardAnswer(pairing);
        return;
    }
    if (m_generation != generation || !currentHub())
        return;
    switch (outcome.kind) {
    case MacCaptureOutcome::Kind::suggestion:
        // The suggestion is dereferenced unchecked, so an outcome of this kind must carry one. The
        // same holds for the command in the next case.
        applyRouting(*outcome.suggestion, continued);
        return;
    case MacCaptureOutcome::Kind::speechCommand:
        noticeStep(speechCommandText(*outcome.command));
        return;
    case MacCaptureOutcome::Kind::settled:
        noticeStep(localized("Answered"));
        return;
    case MacCaptureOutcome::Kind::responseUnavailable:
        noticeStep(localized("The hub received the recording. Its response is unavailable.", "MacTalkDelivery"));
        return;
    case MacCaptureOutcome::Kind::unknown:
        noticeStep(
            localized("The recording outcome is unknown. Check your hub before recording again.", "MacTalkDelivery"));
        return;
    }
}

void MacPushToTalk::applyCaptureFailure(std::exception_ptr failure, qint64 generation, const CancelToken& token,
                                        bool receiptsAdvertised, std::shared_ptr<MacDeliveryKey> key,
                                        const Pairing& pairing)
{
    // This comes before the check for a current capture, which would return and lose the case. A
    // failed text route leaves the key without a started upload, so there is nothing to look up.
    if (token.isCancelled() && receiptsAdvertised && key->uploadStarted()) {
        recoverCancelledCapture(pairing, std::move(key));
        return;
    }
    if (!isCurrentCapture(generation, token))
        return;  // a cancel or a new pairing already reset the capture
    noticeStep(hubFailureText(failure));
}

void MacPushToTalk::recoverCancelledCapture(Pairing pairing, std::shared_ptr<MacDeliveryKey> key)
{
    // Kept in m_recovery, not in m_work, so the lookup has its own task while a new capture uses
    // m_work and resetTalkState forgets that one.
    m_recovery = AsyncTask::start("talk capture recovery",
                                  [self = QPointer(this), pairing = std::move(pairing), key = std::move(key)](
                                      CancelToken token) { return lookUpCancelledOutcome(self, pairing, key, token); });
}

QCoro::Task<> MacPushToTalk::lookUpCancelledOutcome(QPointer<MacPushToTalk> self, Pairing pairing,
                                                    std::shared_ptr<MacDeliveryKey> key, CancelToken token)
{
    if (!self)
        co_return;
    // The hub the client gives now, whatever capture runs.
    const std::shared_ptr<MacTalkHub> hub = self->m_client();
    // The key belongs to an upload made under the old pairing, so a hub with another pairing is
    // not asked about it.
    if (!hub || hub->pairing() != pairing)
        co_return;
    // The flag says that receipts are advertised. applyCaptureFailure has checked this before it
    // starts the recovery.
    const CallEnding<MacCaptureOutcome> answer = co_await endingOf(hub->recoverOutcome(std::move(key), true, token));
    // Failures and other outcomes stay silent: the user cancelled, and only an answered question
    // has had an effect worth telling.
    if (self && !token.isCancelled() && answer.result && answer.result->kind == MacCaptureOutcome::Kind::settled)
        self->reportCancelledCardAnswer(pairing);
}

void MacPushToTalk::reportCancelledCardAnswer(const Pairing& pairing)
{
    const std::shared_ptr<MacTalkHub> hub = m_client();
    if (m_phase != Phase::idle || !hub || hub->pairing() != pairing)
        return;  // a new capture or another pairing is not overwritten
    noticeStep(localized("The hub answered the question from the recording you cancelled.", "MacTalkDelivery"));
}

