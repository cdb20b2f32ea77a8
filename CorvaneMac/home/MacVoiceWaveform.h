#pragma once

#include "design/MacGlassTheme.h"
#include "design/MacTheme.h"
#include "platform/AppearanceSource.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <span>

class MacGlowVisualModel;

// The persona's voice as a thin glowing ribbon: a soft band round a centre line, an echo behind it,
// that swells and ripples while she speaks and settles to a flat line when she stops. It follows the
// environment's glow model when there is one (its sixteen pools, and speaking while any is lit);
// without one it ripples at a fixed level while its caller says she speaks. Lit, it moves at most 30
// times a second, on the glow's steps while they come; at rest, with low resources or reduced motion
// it is drawn once and stays still.
// Decorative: screen readers pass over it.
class MacVoiceWaveform final : public QWidget {
    Q_OBJECT

public:
    struct WaveColours {
        QColor primary;    // the front band and the centre line
        QColor secondary;  // the echo behind it

        friend bool operator==(const WaveColours&, const WaveColours&) = default;
    };

    // One value per sample for the front band and the echo, each in 0.12...1.
    struct Ribbon {
        QList<double> front;
        QList<double> echo;

        friend bool operator==(const Ribbon&, const Ribbon&) = default;
    };

    // The flat ribbon at rest.
    static constexpr double RestLevel = 0.12;
    // The level without pools to follow.
    static constexpr double FixedLevel = 0.44;
    static constexpr int FrameIntervalMs = 33;
    // While the glow steps (every 40 ms as a voice plays) its steps are the frames; the ribbon's
    // own ticks resume when none has come for this long.
    static constexpr int StepPauseMs = 50;

    // height: of the ribbon, already scaled by the caller; samples: points across it.
    MacVoiceWaveform(qreal height, int samples, QWidget* parent = nullptr);

    bool isSpeaking() const { return m_speaking; }
    void setSpeaking(bool speaking);

    // The ribbon's colours: the theme's waveform colours with accent colours, else one fixed colour
    // of the glass theme (by the colour scheme when there is none).
    static WaveColours colours(const MacTheme& theme, std::optional<MacGlassTheme> glassTheme, ColourScheme scheme);
    // The ribbon of `samples` points over pools at time t (seconds), lifted by ramp (0...1) from rest.
    static Ribbon ribbon(int samples, std::span<const double> pools, bool still, double ramp, double t);

    // What shows now: the ramp (0 at rest, 1 lit), whether it moves, and its values.
    double ramp() const;
    bool isTicking() const { return m_ticker.isActive(); }
    bool isStill() const { return m_still; }
    const WaveColours& waveColours() const { return m_colours; }
    const Ribbon& currentRibbon() const { return m_ribbon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshEnvironment();
    void follow(MacGlowVisualModel* visuals);
    // The speaking flag shown: the caller's, or some lit pool.
    bool speakingShown() const;
    // Ramps toward the speaking flag shown when it changed, at once when still; callers rebuild.
    void rampToSpeaking();
    void setRamp(double ramp);
    // Lit and free to move, on screen.
    bool moves() const;
    // Starts or stops the ticks and computes the ribbon and its shape anew.
    void rebuild();
    // A step of the glow: the next frame while the ribbon moves, else a rebuild.
    void glowStepped();
    void tick();
    void rebuildShape();

    const qreal m_height;
    const int m_samples;
    bool m_speaking = false;
    bool m_still = false;
    QPointer<MacGlowVisualModel> m_visuals;
    std::optional<double> m_ramp;
    // The target the ramp last went for.
    bool m_rampTarget = false;
    QVariantAnimation m_rampAnimation;
    QTimer m_ticker;
    // Since the last frame was computed.
    QElapsedTimer m_sinceFrame;
    WaveColours m_colours;
    Ribbon m_ribbon;
    // The bands' and the centre line's half heights at each device column.
    QList<float> m_echoHeights;
    QList<float> m_frontHeights;
    QList<float> m_lineHeights;
    // The ribbon's pixels, drawn anew by each paint; made when the size changes.
    QImage m_pixels;
};
