// The delegate's answers to the talk controller and the thread composer.

#include "app/MacAppDelegate.h"

#include "live/SessionLookup.h"
#include "platform/AudioCapture.h"
#include "platform/ScreenReaderStatus.h"
#include "speech/MacAudioConverter.h"
#include "speech/MacCaptureEngineEvents.h"
#include "speech/MacLiveAudioRecorder.h"
#include "talk/MacTalkConnection.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QGuiApplication>
#include <QClipboard>

namespace {

// Linux asks no permission for the microphone: asking is answered by whether one is there.
QCoro::Task<bool> microphoneAnswer(bool found)
{
    // The caller works the answer out before the task exists, so the task carries a plain bool and
    // never touches the delegate.
    co_return found;
}

// Once the delegate is gone the hub transcribes.
QCoro::Task<std::optional<MacLocalTranscript>> noLocalTranscript()
{
    // Both branches of the transcribe hook must have the same type, so even the missing transcript
    // is wrapped in a task.
    co_return std::nullopt;
}

}  // namespace

void MacAppDelegate::installTalkHooks()
{
    // The hooks are stored away and called later, so they capture this guarded pointer instead of
    // the bare one. QPointer turns null when the delegate is destroyed, and a hook called after
    // that gives a neutral answer: an empty list, no value, false, a denied microphone or the
    // default cooldown.
    const QPointer<MacAppDelegate> self(this);
    MacTalkHooks hooks;
    hooks.eligibleSessions = [self] { return self ? self->m_hub->sessions() : QList<SessionCard>(); };
    hooks.preferredRecipient = [self] { return self ? self->recentLineSession() : std::optional<SessionCard>(); };
    hooks.contextHint = [self] {
        // The lambda's return type is deduced, so each early return has to spell out the full
        // optional type; a bare nullopt would not match the last return.
        if (!self)
            return std::optional<MacPushToTalk::ContextHint>();
        std::optional<SessionCard> context;
        // A thread open on the thread page wins over the most recent line. The page is checked
        // too, so a selection that remains while another page shows does not steer the recording.
        if (self->m_presentation.page() == MacPanelPage::thread && self->threads().selected())
            context = self->threads().selected();
        else
            context = self->recentLineSession();
        if (!context)
            return std::optional<MacPushToTalk::ContextHint>();
        return std::optional(MacPushToTalk::ContextHint{context->origin, context->thread});
    };
    hooks.makeRecorder = [self] { return self ? self->makeRecorder() : std::unique_ptr<MacTalkRecording>(); };
    // There is no undecided state here: a usable input counts as granted, anything else as denied.
    hooks.mic = [self] {
        return self && self->microphoneFound() ? TalkRecorder::Mic::granted : TalkRecorder::Mic::denied;
    };
    hooks.requestMicrophone = [self] { return microphoneAnswer(self && self->microphoneFound()); };
    // The two makers are optional services. Where one is empty, the hook keeps whatever value
    // MacTalkHooks gave it.
    if (m_services.makeHotKeyGrabber)
        hooks.makeHotKeyGrabber = m_services.makeHotKeyGrabber;
    if (m_services.makeModifierKeyMonitor)
        hooks.makeModifierKeyMonitor = m_services.makeModifierKeyMonitor;
    hooks.sttHints = [self] { return self ? self->m_hub->sttHints() : std::optional<MacSTTHints>(); };
    hooks.voiceprintEnrolled = [self] { return self && self->m_hub->voiceprintEnrolled(); };
    // The hub's state can be absent, so it is tested before it is read; without it no language is
    // given.
    hooks.speechLanguage = [self] {
        return self && self->m_hub->state() ? self->m_hub->state()->language : std::optional<QString>();
    };
    hooks.isMuted = [self] { return self && self->m_hub->state() && self->m_hub->state()->muted; };
    // The fallback is the preference's default and not zero, so a late call still gets an ordinary
    // cooldown.
    hooks.cooldownSeconds = [self] {
        return self ? self->m_hub->voiceCooldownSeconds() : MacVoiceInputPrefs::DefaultCooldownSeconds;
    };
    hooks.playSendEarcon = [self] {
        if (self)
            self->playSendEarcon();
    };
    // An unreachable hub is no reason to ignore a press: it ends in a notice that says so.
    hooks.canStart = [self] {
        // Any one of these conditions refuses the start: with no sheet, no pairing work and no
        // dictation, an open status menu alone still gives false.
        return self && !self->m_presentation.sheet() && !self->m_presentation.pairingWork()
               && !self->m_statusItem->menuTracking() && !self->dictating();
    };
    hooks.hubReachable = [self] { return self && self->m_hub->reachable(); };
    hooks.appIsActive = [self] {
        return self && self->panelIsKey() && !self->m_statusItem->menuTracking() && self->screenKnownUnlocked();
    };
    hooks.captureIsVisible = [self] {
        if (!self || !self->m_presentation.visible() || self->m_presentation.page() != MacPanelPage::capture)
            return false;
        // A recording started from the shortcut can run while the panel is not key. It then counts
        // as visible only as long as the shortcut's escape is active; with a key panel, or any
        // other start, the capture page showing is enough.
        if (self->m_talk.startedFromShortcut() && !self->panelIsKey())
            return self->m_shortcutEscape.active();
        return true;
    };
    hooks.shortcutEchoAllowed = [self] { return self && self->m_panelController.panelUnobstructed(); };
    // The echo is shown on the review page, so another page or a sheet on top makes it invisible
    // even while the panel is open.
    hooks.echoIsVisible = [self] {
        return self && self->m_presentation.visible() && self->m_presentation.page() == MacPanelPage::review
               && !self->m_presentation.sheet();
    };
    hooks.captureVoicePolicy = [self] { return self ? self->m_hub->autoSendVoice() : std::optional<bool>(); };
    // A hub whose state leaves the field out counts as one without delivery receipts.
    hooks.deliveryReceiptsAdvertised = [self] {
        return self && self->m_hub->state() && self->m_hub->state()->delivery_receipts.value_or(false);
    };
    hooks.releaseUnconfirmed = [self](const Pairing& pairing) {
        if (self)
            self->m_hub->noteListeningReleaseUnconfirmed(pairing);
    };
    hooks.captureIsAllowed = [self] { return self && self->captureAllowed(); };
    hooks.voiceOver = [self] {
        return self && self->m_services.screenReader && self->m_services.screenReader->running();
    };
    hooks.transcribe = [self](MacLocalTranscriptionRequest request, CancelToken token) {
        return self ? self->m_localSTT.transcribe(std::move(request), std::move(token)) : noLocalTranscript();
    };
    // The whole set is moved into the controller, so every hook must be assigned before this call.
    m_talk.install(std::move(hooks));

    MacThreadsHooks threadHooks;
    // The thread counts as seen only when all of this holds; a panel on a locked screen, on
    // another page or behind a sheet does not.
    threadHooks.panelIsVisible = [self] {
        return self && self->panelVisible() && self->screenKnownUnlocked()
               && self->m_presentation.page() == MacPanelPage::thread && !self->m_presentation.sheet();
    };
    threadHooks.captureIsAllowed = [self] { return self && self->captureAllowed(); };
    threads().install(std::move(threadHooks));
}

void MacAppDelegate::attachTalk()
{
    const QPointer<MacAppDelegate> self(this);
    // The first callback builds a new connection at each call, around the client the hub holds at
    // that moment, so a changed pairing is picked up by the next call. It gives null when the hub
    // has no client. The second brings up the panel in passive mode.
    m_talk.attach(
        [self] {
            const std::optional<HubClient> client = self ? self->m_hub->client() : std::nullopt;
            if (!client)
                return std::shared_ptr<MacTalkHub>();
            return std::shared_ptr<MacTalkHub>(std::make_shared<MacTalkConnection>(*self->m_hub, *client));
        },
        [self] {
            if (self)
                self->m_presentation.show(MacPanelShowMode::passive);
        });
}

std::optional<SessionCard> MacAppDelegate::recentLineSession() const
{
    return sessionForRecentLine(m_hub->recent(), m_hub->sessions());
}

std::unique_ptr<MacTalkRecording> MacAppDelegate::makeRecorder()
{
    std::optional<QString> title;
    // Only a locked recipient gives the recording a title; otherwise the target is made without
    // one.
    if (m_talk.lockedRecipient())
        title = m_talk.lockedRecipient()->displayName();
    return std::make_unique<MacLiveAudioRecorder>(m_voiceInputPrefs, MacLiveAudioRecorder::Target::of(m_hub.get(), title),
                                                  recordingServices());
}

bool MacAppDelegate::microphoneFound() const
{
    if (!m_services.makeAudioCapture)
        return false;
    // The capture is made just to ask for its input format and is destroyed on return. Nothing is
    // cached here, so each call probes again.
    const std::unique_ptr<AudioCapture> capture = m_services.makeAudioCapture();
    return capture && capture->inputFormat(MacAudioConverter::Target).isUsable();
}

MacLiveAudioRecorder::Services MacAppDelegate::recordingServices()
{
    MacLiveAudioRecorder::Services services;
    services.makeCapture = m_services.makeAudioCapture;
    // This captures the address of the member and not the delegate, and the engine events below
    // are passed by address too. Whoever uses these services must therefore not outlive the
    // delegate.
    services.makeRecognizer = [recognition = &m_onDeviceRecognition](const QLocale& locale) {
        return recognition->makeOnDeviceRecognizer(locale);
    };
    services.engineEvents = &m_captureEngineEvents;
    services.clock = m_services.clock;
    services.sleeper = m_services.sleeper;
    return services;
}

void MacAppDelegate::playSendEarcon()
{
    // Mute is checked here, before the chime's own setting. A hub without state does not count as
    // muted.
    if (m_hub->state() && m_hub->state()->muted)
        return;
    m_sendEarcon.play();  // which minds the chime setting
}

// The thread composer's keys ---------------------------------------------------------------------

MacThreadModel* MacAppDelegate::composedThread()
{
    // Null means that no composer can take the keys: another page shows, a sheet covers the
    // thread, or no thread is selected.
    if (m_presentation.page() != MacPanelPage::thread || m_presentation.sheet())
        return nullptr;
    return threads().selectedModel();
}

bool MacAppDelegate::editsThreadDraft()
{
    // While the thread is being renamed, another of its text fields is edited or the lightbox is
    // open, the keys do not belong to the draft.
    const MacThreadModel* model = composedThread();
    return model && !model->showingRename() && !model->isEditingAuxiliaryTextField() && !model->lightbox();
}

bool MacAppDelegate::sendThreadDraft()
{
    if (!editsThreadDraft())
        return false;
    // This cannot be null: editsThreadDraft has just found the model through the same lookup, and
    // nothing has run in between.
    MacThreadModel* model = composedThread();
    if (!model->canReply() || !model->canSend())
        return false;
    model->send();
    return true;
}

bool MacAppDelegate::pasteImage()
{
    // This asks only for a composed thread, not for an editable draft, so the model decides what
    // becomes of the image.
    MacThreadModel* model = composedThread();
    return model && model->pasteImages(QGuiApplication::clipboard()->mimeData());
}
