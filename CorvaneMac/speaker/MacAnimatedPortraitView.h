#pragma once

#include "speaker/MacPortraitCue.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class MacGlowVisualModel;
class MacPortraitArtwork;
class MacPortraitClock;
class MacPortraitFace;

// The persona's moving portrait: a MacPortraitFace driven by a clock of its own that ticks on every
// animation frame while the portrait is visible and moving, with eyes that glow with the observed
// glow model (or a fixed level without one). Only an inner leaf watches the glow model, so glow
// updates redraw the face alone. Decorative, like its face.
class MacAnimatedPortraitView final : public QWidget {
    Q_OBJECT

public:
    // What its creator sets.
    struct Inputs {
        // Shown on screen; the clock runs only while true.
        bool visible = false;
        // The hair may animate and the eyes blink.
        bool moving = false;
        MacPortraitCue cue;
        // Observed, never owned; none lets fallbackPlaybackEyes light the eyes.
        QPointer<MacGlowVisualModel> glowVisuals;
        double fallbackPlaybackEyes = 0;
        // The system uptime that judges the cue's confirmation; none: the current one.
        std::optional<double> now;

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // now: the system uptime in seconds, also the clock's. artwork: the one to draw from (creators
    // pass MacPortraitArtwork::shared()); it must outlive the view.
    MacAnimatedPortraitView(std::function<double()> now, MacPortraitArtwork* artwork, QWidget* parent = nullptr);
    ~MacAnimatedPortraitView() override;

    const Inputs& inputs() const { return m_inputs; }
    void setInputs(const Inputs& inputs);

    const MacPortraitClock& clock() const { return *m_clock; }
    const MacPortraitFace& face() const { return *m_face; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class LiveEyesLeaf;

    // Gives the clock the visibility and motion, once shown and then on every change.
    void updateClock();
    // Hands the face the moment of the clock's time, the cue and the eye level.
    void refreshFace();
    // Puts the face under a leaf that watches the glow model, or directly under the view.
    void placeFace();

    const std::function<double()> m_now;
    Inputs m_inputs;
    MacPortraitClock* m_clock;
    MacPortraitFace* m_face;
    LiveEyesLeaf* m_leaf = nullptr;
    bool m_clockUpdated = false;
};
