/*
 * Runs one coroutine per key that finds the meter folder, then repeats: take a look, judge it by
 * the clock, step a glow state, publish the context and the visuals, sleep. Setting a new key
 * cancels the running coroutine and starts another. The coroutine can outlive the object, so it
 * holds a QPointer and checks it and the token after waiting, before it touches the object again.
 */
#include "speaker/MacPanelMeterLoop.h"

#include "design/MacEnvironment.h"
#include "platform/Clock.h"
#include "platform/OffMainThread.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacMeterReader.h"
#include "speaker/MacMeterShare.h"

#include <algorithm>

using namespace std::chrono_literals;

MacPanelMeterLoop::MacPanelMeterLoop(MacGlowVisualModel& visuals, std::function<std::optional<QString>()> meterRoot,
                                     const Clock& clock, Sleeper& sleeper, QObject* parent)
    : QObject(parent)
    , read([](const QString& folder, bool mayWait) { return MacMeterShare::shared().read(folder, mayWait); })
    , m_visuals(visuals)
    , m_meterRoot(std::move(meterRoot))
    , m_clock(clock)
    , m_sleeper(sleeper)
{
}

MacPanelMeterLoop::~MacPanelMeterLoop()
{
    m_task.cancel();
}

bool MacPanelMeterLoop::meterActive(bool onScreen, bool localPlaybackActive, const std::optional<HubState>& state)
{
    if (!onScreen || !localPlaybackActive || !state || state->muted)
        return false;
    const auto speaker = std::find_if(state->devices.cbegin(), state->devices.cend(),
                                      [&](const Device& device) { return device.id == state->speaker; });
    // Both doubts count as online: a speaker that the list lacks, and a listed one whose online
    // value is unset.
    return speaker == state->devices.cend() || speaker->online.value_or(true);
}

bool MacPanelMeterLoop::speakingNow(bool lineSpeaking, const std::optional<MacLocalPlayback>& activePlayback)
{
    return lineSpeaking || (activePlayback && activePlayback->playing);
}

MacPanelMeterLoop::Seconds MacPanelMeterLoop::stepInterval(bool lowMotion, bool voiced, double eyes)
{
    if (lowMotion)
        return 0.25s;
    return voiced || eyes != 0 ? 0.04s : 0.1s;
}

void MacPanelMeterLoop::setKey(Key key)
{
    // The first call passes even when its key equals the default one, so the glow is reset at
    // least once.
    if (m_started && key == m_key)
        return;
    m_started = true;
    m_key = key;
    m_task.cancel();
    // run() is static and gets a QPointer, since the object may be destroyed while the coroutine
    // is suspended.
    const auto body = [loop = QPointer(this), key](CancelToken token) { return run(loop, key, std::move(token)); };
    m_task = AsyncTask::start("panel meter loop", body);
}

void MacPanelMeterLoop::writeGlowEnvironment(QWidget* provider, bool meterActive) const
{
    using namespace MacEnvironment;
    write<GlowVisualsKey>(provider, QPointer(&m_visuals));
    const bool speaks = meterActive && m_glowContext.hasMeter;
    // Three values result: none without an active meter, false for a meter with no voice, true
    // with a voice.
    write<MeterSpeakingKey>(provider, speaks ? std::optional(m_glowContext.voice.has_value()) : std::nullopt);
    write<GlowVoiceKey>(provider, meterActive ? m_glowContext.voice : std::nullopt);
    write<GlowMetadataKey>(provider, meterActive ? m_glowContext.metadata : std::nullopt);
}

void MacPanelMeterLoop::setGlowContext(const MacGlowContext& context)
{
    if (context == m_glowContext)
        return;
    m_glowContext = context;
    Q_EMIT glowContextChanged(m_glowContext);
}

QCoro::Task<> MacPanelMeterLoop::run(QPointer<MacPanelMeterLoop> loop, Key key, CancelToken token)
{
    if (!loop || token.isCancelled())
        co_return;
    // The reset comes before the test of key.run, so a key that stops the loop also leaves an
    // empty context and a dark glow.
    loop->setGlowContext({});
    loop->m_visuals.reset();
    if (!key.run)
        co_return;
    // Captures a copy of the root function, so the work on the other thread never touches the loop
    // object.
    auto findRoot = [meterRoot = loop->m_meterRoot] {
        std::optional<QString> folder = meterRoot();
        const bool local = folder && MacMeterReader::isLocal(*folder);
        return std::pair(std::move(folder), local);
    };
    const auto [folder, local] = co_await runOffMainThread(std::move(findRoot));
    if (!loop || token.isCancelled() || !folder)
        co_return;
    // Copied once: replacing `read` takes effect with the next run. The clock and sleeper are held
    // by reference, which stays valid without the loop object because both must outlive it.
    const MeterRead readFolder = loop->read;
    const Clock& clock = loop->m_clock;
    Sleeper& sleeper = loop->m_sleeper;
    MacGlowState state;
    while (!token.isCancelled()) {
        // A hand-off to another thread costs more than the read itself, so it is kept for reads
        // that might wait.
        std::optional<MacMeterShare::Look> look = local ? readFolder(*folder, false) : std::nullopt;
        // Reached for a folder that is not local, or when the read that must not wait gave
        // nothing.
        if (!look) {
            auto readOnce = [readFolder, root = *folder] { return readFolder(root, true); };
            look = co_await runOffMainThread(std::move(readOnce));
        }
        if (!loop || token.isCancelled())
            co_return;
        // Judged on the loop's clock, which also paces it.
        const double now = clock.uptime();
        // The time is taken after the read, so a block that arrived late is judged by its age now,
        // not by its age when the read began.
        state.step(look ? look->at(now) : MacMeterReading::unavailable(), key.lowMotion, now);
        loop->setGlowContext(MacGlowContext::of(state));
        loop->m_visuals.apply(state);
        co_await sleeper.sleep(stepInterval(key.lowMotion, state.voice.has_value(), state.eyes), token);
    }
}
