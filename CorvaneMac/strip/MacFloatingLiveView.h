#pragma once

#include "platform/AsyncTask.h"
#include "platform/Sleeper.h"
#include "shell/MacScreenReaderAlert.h"
#include "speaker/MacGlowVisualModel.h"
#include "strip/MacFloatingContent.h"
#include "talk/MacTalkPhase.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class MacHubModel;
class MacPanelMeterLoop;
class MacPushToTalk;
class ScreenReaderStatus;

// What the floating panel's window hosts: its card, kept in step with the hub model, the talk
// controller, the floating prefs and the floating model, none of which it owns. It derives the
// status and the face's cue, notes when a sent message was confirmed and redraws once the face has
// settled after it, redraws when the next pending request expires, tells a running screen reader
// when the microphone opens, and runs the playback-meter loop that lights its own glow while the
// panel is on screen and this computer speaks. Main thread only.
class MacFloatingLiveView final : public QWidget {
    Q_OBJECT

public:
    struct Models {
        MacHubModel& hub;
        MacPushToTalk& talk;
        MacFloatingPrefs& prefs;
        MacFloatingModel& model;
    };

    struct Services {
        const Clock& clock;
        Sleeper& sleeper;
        // None: nothing is announced.
        const ScreenReaderStatus* screenReader = nullptr;
        // Where the local speaker agent keeps its playback meter; runs off the main thread.
        std::function<std::optional<QString>()> meterRoot = [] { return std::optional<QString>(); };
    };

    // The face settles this long after a confirmation; then the card is drawn again.
    static constexpr Sleeper::Seconds SettleDelay{0.7};

    // The models and services must outlive the view; `targets` gets the face and pin rectangles.
    MacFloatingLiveView(Models models, Services services,
                        std::function<void(const MacFloatingContent::Targets&)> targets, QWidget* parent = nullptr);
    ~MacFloatingLiveView() override;

    // The panel is on screen, this computer plays the hub's output, the hub is not muted and the
    // selected speaker is not offline.
    bool glowEnabled() const;
    MacFloatingStatus::Input statusInput() const;

    MacFloatingContent& content() const { return *m_content; }
    MacPanelMeterLoop& meterLoop() const { return *m_meter; }
    MacGlowVisualModel& glowVisuals() { return m_glowVisuals; }
    // When the talk controller last went from sending to idle or a notice (system uptime).
    const std::optional<double>& confirmedAt() const { return m_confirmedAt; }
    // Grows by one each time the face has settled after a confirmation.
    int settledTick() const { return m_settledTick; }
    // Aimed at the next pending request's expiry while one lies ahead.
    const QTimer& pendingTimer() const { return m_pendingTimer; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // Follows every announcement posted to the screen reader, with its text.
    void announced(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> settle(QPointer<MacFloatingLiveView> view, Sleeper* sleeper, CancelToken token);
    void followPhase(MacTalkPhase phase);
    bool micOpen() const;
    void placeContent();
    void refresh();
    MacPortraitCue cue(double wallNow) const;
    void aimPendingTimer(double wallNow);
    void announceMicrophone(bool micOpen, const QString& title);

    Models m_models;
    Services m_services;
    MacGlowVisualModel m_glowVisuals;
    MacPanelMeterLoop* m_meter;
    MacFloatingContent* m_content;
    MacScreenReaderAlert m_alert;
    QTimer m_pendingTimer;
    AsyncTask m_settle;
    std::optional<double> m_confirmedAt;
    int m_settledTick = 0;
    MacTalkPhase m_phase;
    bool m_micOpen = false;
    bool m_lowResource = false;
};
