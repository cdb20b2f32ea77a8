#pragma once

#include "design/MacControlState.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPortraitCue.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <optional>

class MacTalkLabel;

// The strip's and the floating panel's face: the talk label (the persona's portrait, moving or a
// still moment, or the microphone glyph with portraits off) as a round button that takes clicks
// only inside its circle, shrinks a little while pressed, dims while disabled and draws no focus
// ring. Screen readers read its value after its name.
class FaceButton final : public QAbstractButton {
    Q_OBJECT

public:
    // Whether the side follows the environment's UI scale.
    enum class Scaling { uiScale, fixed };

    // What the portrait shows.
    struct Portrait {
        qreal side = 0;
        // None: the still face; a value: the moving portrait, shown when true.
        std::optional<bool> liveClockVisible;
        bool moving = false;
        MacPortraitCue cue;
        QPointer<MacGlowVisualModel> glowVisuals;
        // The still face's moment.
        double elapsed = 0;
        double playbackEyes = 0;
        double now = 0;
        // The moving portrait is held at `now` instead of running on its own clock.
        bool fixedTime = false;

        friend bool operator==(const Portrait&, const Portrait&) = default;
    };

    // `uptime`: the system uptime in seconds, the moving portrait's clock.
    FaceButton(std::function<double()> uptime, Scaling scaling, QWidget* parent = nullptr);

    void setPortrait(const Portrait& portrait);
    // The talk label; replaced when the portrait's kind changes.
    MacTalkLabel* label() const { return m_label; }
    // The portrait shown: a MacAnimatedPortraitView, a MacPortraitFace or none (portraits off).
    QWidget* portrait() const;
    const QString& accessibleValue() const { return m_value; }
    void setAccessibleValue(const QString& value) { m_value = value; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    qreal side() const;
    // A new label whose portrait moves, or shows still moments.
    void makeLabel(bool live);
    void refreshPortrait();
    void refreshLook();

    const std::function<double()> m_uptime;
    const Scaling m_scaling;
    MacTalkLabel* m_label = nullptr;
    bool m_live = false;
    Portrait m_portrait;
    QString m_value;
    MacControlEnvironment m_environment;
};
