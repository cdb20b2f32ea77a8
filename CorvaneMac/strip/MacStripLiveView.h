#pragma once

#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "platform/AsyncTask.h"
#include "shell/MacScreenReaderAlert.h"
#include "speaker/MacGlowState.h"
#include "strip/MacStripContent.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class MacGlowVisualModel;
class MacHubModel;
class MacPanelMeterLoop;
class MacPushToTalk;
class MacStripContentView;
class MacStripModel;
class ScreenReaderStatus;
class Sleeper;

// The strip window's root view. It observes the hub model, the talk controller and the strip
// model (owning none of them), and on every evaluation builds a plain MacStripContent of what
// they say, which its content view applies where it differs; the many signals that feed it set
// one flag and a zero-time timer evaluates once per event-loop turn. It runs the strip's own
// playback-meter loop with its own glow model while the strip is on screen, this computer plays
// unmuted on an online speaker and something speaks; and when the status's label changes while
// the strip is on screen it tells a running screen reader the new label and title. X11 never says
// that a window is covered, so on screen means shown and exposed: a strip behind other windows
// keeps its loop. Main thread only.
class MacStripLiveView final : public QWidget {
    Q_OBJECT

public:
    struct Models {
        MacHubModel& hub;
        MacPushToTalk& talk;
        MacStripModel& model;
    };

    struct Services {
        // Uptime for the face and the glow; the sleeper paces the meter loop.
        const Clock& clock;
        Sleeper& sleeper;
        // None: nothing is announced.
        const ScreenReaderStatus* screenReader = nullptr;
    };

    struct Inputs {
        // Cards merged into the hub's sessions for the heading.
        QList<SessionCard> extraSessions;
        QList<MachineInfo> machines;
        // Where the local speaker agent keeps its playback meter; safe to call off the main thread.
        std::function<std::optional<QString>()> meterRoot = [] { return std::optional<QString>(); };
        // Whether a tap may start talking.
        std::function<bool()> canTalk = [] { return false; };
    };

    // The models and services must outlive the view; `glowVisuals` is the strip's own glow, kept
    // as long as the view.
    MacStripLiveView(Models models, Services services, Inputs inputs, std::unique_ptr<MacGlowVisualModel> glowVisuals,
                     QWidget* parent = nullptr);
    ~MacStripLiveView() override;

    const QList<SessionCard>& extraSessions() const { return m_inputs.extraSessions; }
    void setExtraSessions(QList<SessionCard> sessions);
    const QList<MachineInfo>& machines() const { return m_inputs.machines; }
    void setMachines(QList<MachineInfo> machines);
    std::optional<QString> meterRoot() const { return m_inputs.meterRoot(); }
    // What the meter loop measured last.
    const MacGlowContext& glowContext() const;
    MacGlowVisualModel& glowVisuals() const { return *m_glowVisuals; }
    const MacPanelMeterLoop& meterLoop() const { return *m_meter; }
    // The low-resource value of the environment the view is shown in.
    bool lowResource() const { return m_lowResource; }

    // Evaluates now what the next event-loop turn would.
    void sync();
    // The content of the last evaluation.
    const MacStripContent& content() const { return m_content; }
    MacStripContentView& contentView() const { return *m_view; }
    // The last mute click's task.
    const AsyncTask& muteTask() const { return m_muteTask; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // Follows every announcement posted, with its text.
    void announced(const QString& text);

private:
    void scheduleSync();
    MacStripContent build();
    // The status of the models with the voice and metadata the meter measured while it may be
    // read, its title and detail refined by the heading's text where it speaks of a line.
    MacStripStatus status(bool glowEnabled, const QList<SessionCard>& merged) const;
    MacStripActions actions(bool muted);
    void announce(const MacStripStatus& status);
    void reportRegions(const QList<QRectF>& regions);

    Models m_models;
    Services m_services;
    Inputs m_inputs;
    MacGlowVisualModel* m_glowVisuals;
    MacPanelMeterLoop* m_meter = nullptr;
    MacStripContentView* m_view = nullptr;
    bool m_lowResource = false;
    QTimer m_sync;
    MacStripContent m_content;
    std::optional<QString> m_lastLabel;
    MacScreenReaderAlert m_alert;
    AsyncTask m_muteTask;
};
