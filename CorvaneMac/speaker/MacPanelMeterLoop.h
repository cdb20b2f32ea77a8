#pragma once

#include "hub/HubState.h"
#include "live/MacLocalPlayback.h"
#include "platform/AsyncTask.h"
#include "platform/Sleeper.h"
#include "speaker/MacGlowState.h"
#include "speaker/MacMeterShare.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class MacGlowVisualModel;
class QWidget;

// Drives a surface's glow from the local speaker agent's playback meter while the persona speaks
// here: about 25 reads a second while the voice is audible or the eyes are lit, 10 otherwise and 4
// with low motion. Finding the meter folder runs off the main thread. A folder on a local disk is
// read on the main thread from what the kernel holds, which never waits, and off it only when that
// would wait; any other folder is always read off the main thread, one read at a time. Stepping the
// glow and publishing the glow context run on the main thread. Each new key cancels
// the running loop and starts afresh from an empty context and a dark glow. Main thread only.
class MacPanelMeterLoop final : public QObject {
    Q_OBJECT

public:
    using Seconds = Sleeper::Seconds;

    // The loop restarts whenever this changes.
    struct Key {
        // The meter is active and something is speaking.
        bool run = false;
        bool lowMotion = false;

        friend bool operator==(const Key&, const Key&) = default;
    };

    // Looks at the meter files in a folder. With `mayWait` it runs off the main thread and always
    // gives a look; without, it runs on the main thread and gives none rather than wait. The loop
    // judges each look on its own clock.
    using MeterRead = MacMeterShare::Read;

    // `meterRoot` runs off the main thread. `visuals`, `clock` and `sleeper` must outlive the loop.
    MacPanelMeterLoop(MacGlowVisualModel& visuals, std::function<std::optional<QString>()> meterRoot,
                      const Clock& clock, Sleeper& sleeper, QObject* parent = nullptr);
    ~MacPanelMeterLoop() override;

    // The meter reader by default, through the process's shared reading.
    MeterRead read;

    void setKey(Key key);
    const Key& key() const { return m_key; }
    // Voice, meter metadata and meter presence of the last step; published on change only.
    const MacGlowContext& glowContext() const { return m_glowContext; }
    // Provides the glow to the pages below `provider`: the visual model always; whether a voice
    // speaks, the voice and the metadata only while the meter is active.
    void writeGlowEnvironment(QWidget* provider, bool meterActive) const;

    // The surface is on screen (shown and uncovered), a local playback is active on the selected
    // speaker, the hub is not muted and that speaker is online (unknown and unlisted count as
    // online).
    static bool meterActive(bool onScreen, bool localPlaybackActive, const std::optional<HubState>& state);
    // The hub reports a line being spoken, or the active local playback is playing.
    static bool speakingNow(bool lineSpeaking, const std::optional<MacLocalPlayback>& activePlayback);
    // The pause after a step: 0.25 s with low motion, else 0.04 s while voiced or the eyes are lit,
    // else 0.1 s.
    static Seconds stepInterval(bool lowMotion, bool voiced, double eyes);

Q_SIGNALS:
    void glowContextChanged(const MacGlowContext& context);

private:
    static QCoro::Task<> run(QPointer<MacPanelMeterLoop> loop, Key key, CancelToken token);
    void setGlowContext(const MacGlowContext& context);

    MacGlowVisualModel& m_visuals;
    std::function<std::optional<QString>()> m_meterRoot;
    const Clock& m_clock;
    Sleeper& m_sleeper;
    Key m_key;
    bool m_started = false;
    MacGlowContext m_glowContext;
    AsyncTask m_task;
};
