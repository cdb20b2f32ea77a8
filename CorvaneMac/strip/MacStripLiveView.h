#pragma once

#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "shell/MacPanelState.h"
#include "speaker/MacGlowState.h"

#include <QList>
#include <QWidget>


#include <functional>
#include <memory>
#include <optional>

class MacButton;
class MacGlassRim;
class MacGlowVisualModel;
class MacPanelBackdrop;
class MacHubModel;
class MacPinButton;
class MacPushToTalk;
class MacStripModel;

// The strip window's root view: a glass capsule body with the persona's face as the talk button,
// and the pin and expand controls, each running the strip model's action. It observes the hub model, the talk controller
// and the strip model and owns none of them; it owns only its own glow. Main thread only.
class MacStripLiveView final : public QWidget {
    Q_OBJECT

public:
    struct Models {
        MacHubModel& hub;
        MacPushToTalk& talk;
        MacStripModel& model;
    };

    struct Inputs {
        // Cards merged into the hub's sessions for the heading.
        QList<SessionCard> extraSessions;
        QList<MachineInfo> machines;
        // Where the local speaker agent keeps its playback meter; safe to call off the main thread.
        std::function<std::optional<QString>()> meterRoot = [] { return std::optional<QString>(); };
        // Whether a tap may start talking.
        std::function<bool()> canTalk = [] { return false; };
        // What the meter last measured; starts empty.
        MacGlowContext glowContext;
    };

    // The models must outlive the view; `glowVisuals` is the strip's own glow, kept as long as the view.
    MacStripLiveView(Models models, Inputs inputs, std::unique_ptr<MacGlowVisualModel> glowVisuals,
                     QWidget* parent = nullptr);

    // The face may be tapped: while nothing is under way only when talk can start, otherwise always,
    // so that a capture can be stopped or opened.
    static bool faceEnabled(MacTalkPhase phase, bool canTalk);

    const QList<SessionCard>& extraSessions() const { return m_inputs.extraSessions; }
    void setExtraSessions(QList<SessionCard> sessions);
    const QList<MachineInfo>& machines() const { return m_inputs.machines; }
    void setMachines(QList<MachineInfo> machines);
    std::optional<QString> meterRoot() const { return m_inputs.meterRoot(); }
    const MacGlowContext& glowContext() const { return m_inputs.glowContext; }
    MacGlowVisualModel& glowVisuals() const { return *m_glowVisuals; }
    // The low-resource value of the environment the view is shown in.
    bool lowResource() const { return m_lowResource; }

    QSize sizeHint() const override;
    const MacPanelBackdrop& backdrop() const { return *m_backdrop; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // Hands the strip model the rectangles of the controls that take clicks.
    void reportRegions();

    Models m_models;
    Inputs m_inputs;
    MacGlowVisualModel* m_glowVisuals;
    bool m_lowResource = false;
    MacPanelBackdrop* m_backdrop = nullptr;
    MacGlassRim* m_rim = nullptr;
    MacButton* m_face = nullptr;
    MacPinButton* m_pin = nullptr;
    MacButton* m_expand = nullptr;
};
