// The thread model's voice hooks over the application's voice services.

#include "threads/MacThreadModel.h"

#include "live/MacHubModel.h"
#include "platform/Clock.h"
#include "platform/ScreenReaderStatus.h"
#include "speech/MacSendEarcon.h"

MacThreadModel::VoiceHooks MacThreadModel::makeVoiceHooks(const VoiceServices& services)
{
    VoiceHooks hooks;
    const Clock* clock = &m_clock;  // outlives the model, and so its hooks' use
    hooks.now = [clock] { return clock->wallTime(); };
    hooks.monotonicNow = [clock] { return clock->uptime(); };
    if (services.prefs) {
        // Aimed at the thread as it is when dictation starts; the hook may outlive the model.
        hooks.makeRecorder = [self = QPointer<MacThreadModel>(this), hub = m_hub, prefs = services.prefs,
                              recording = services.recording] {
            std::optional<QString> title;
            if (self)
                title = self->m_card.displayName();
            return std::unique_ptr<MacTalkRecording>(
                std::make_unique<MacLiveAudioRecorder>(*prefs, MacLiveAudioRecorder::Target::of(hub, title), recording));
        };
    }
    if (const ScreenReaderStatus* screenReader = services.screenReader)
        hooks.voiceOver = [screenReader] { return screenReader->running(); };
    if (Sleeper* sleeper = services.sleeper) {
        hooks.waitForVoiceCooldown = [sleeper](double seconds, CancelToken token) {
            return sleeper->sleep(Sleeper::Seconds(seconds), std::move(token));
        };
    }
    if (MacSendEarcon* earcon = services.sendEarcon) {
        hooks.playSendEarcon = [earcon](bool muted) {
            if (!muted)
                earcon->play();  // which minds the chime setting
        };
    }
    return hooks;
}
