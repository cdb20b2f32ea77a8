#pragma once

#include "speaker/MacPortraitCue.h"

#include <QWidget>

// The persona's portrait for one moment, filling the frame it is given while keeping its aspect
// ratio. It keeps no state and starts no timer: fixed values give a still face. The animated
// artwork is not built yet, so the face shows its still fallback whatever the moment.
class MacPortraitFace final : public QWidget {
    Q_OBJECT

public:
    // The moment drawn: seconds into the animation, whether the hair moves, the cue, the eye level
    // of the playback and the system uptime (seconds).
    struct Moment {
        double elapsed = 0;
        bool moving = false;
        MacPortraitCue cue;
        double playbackEyes = 0;
        double now = 0;

        friend bool operator==(const Moment&, const Moment&) = default;
    };

    explicit MacPortraitFace(QWidget* parent = nullptr);

    const Moment& moment() const { return m_moment; }
    void setMoment(const Moment& moment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Moment m_moment;
};
