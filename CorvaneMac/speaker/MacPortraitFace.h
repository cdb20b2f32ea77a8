#pragma once

#include "speaker/MacPortraitCue.h"
#include "speaker/MacPortraitEyePose.h"

#include <QCache>
#include <QImage>
#include <QWidget>

#include <optional>

class MacPortraitArtwork;

// The persona's portrait for one moment, filling the frame it is given while keeping its aspect
// ratio: the hair frame of the moment's animation time, the eye pose its cue, blinks and stillness
// ask for, and eyes glowing with the playback, recoloured with the environment's theme. It keeps no
// state and starts no timer: fixed moments give a still face. Without artwork, or when the frame
// cannot be made, it shows the preview's face. Decorative: hidden from accessibility, no clicks.
class MacPortraitFace final : public QWidget {
    Q_OBJECT

public:
    // The moment drawn: seconds into the animation, whether the hair moves, the cue, the eye level
    // of the playback and the system uptime (seconds) that judges the cue's confirmation.
    struct Moment {
        double elapsed = 0;
        bool moving = false;
        MacPortraitCue cue;
        double playbackEyes = 0;
        double now = 0;

        friend bool operator==(const Moment&, const Moment&) = default;
    };

    // The eyes settle this long after a confirmation, seconds.
    static constexpr double SettleSeconds = 0.65;

    // artwork is the one to draw from (the shared one), or none; it must outlive the face.
    explicit MacPortraitFace(MacPortraitArtwork* artwork, QWidget* parent = nullptr);

    // The hair frame of a moment of an animation of `frameCount` frames at `fps`; none while still.
    static std::optional<int> hairFrame(const Moment& moment, double fps, int frameCount);
    // The first of: attentive for an open microphone or attention, waiting while pending, settled
    // just after a confirmation, open while still, then two blinks in every 12.45 s.
    static MacPortraitEyePose eyePose(const Moment& moment);
    // 0...12: a pulse while the microphone is open, else the playback's eye level.
    static int eyeLevel(const Moment& moment);

    const Moment& moment() const { return m_moment; }
    void setMoment(const Moment& moment);

    // The artwork's frame shown now; null while the fallback shows.
    QImage frame() const;
    bool showsFallback() const { return frame().isNull(); }
    // The frame as drawn, scaled to the device pixels.
    const QImage& shown() const { return m_shown; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the frame of the moment and the theme when it is another than shown.
    void refresh();
    // What tells the artwork's frames of the moment apart under one theme: hair frame, eye pose
    // and eye level.
    qint64 drawnKey() const;
    // Shows the drawn frame scaled to the widget's device pixels, scaling it only the first time.
    void fit();
    QRectF fittedRect(QSizeF size) const;

    MacPortraitArtwork* const m_artwork;
    Moment m_moment;
    QString m_hex;
    bool m_greyscale = false;
    bool m_hairAmp = false;
    qint64 m_shownKey = -1;
    QImage m_shown;
    // Frames already scaled to the size and ratio below, by drawnKey() (KiB): an animation that
    // comes round again shows them without composing or scaling.
    QCache<qint64, QImage> m_fitted;
    QSize m_fittedSize;
    qreal m_fittedRatio = 0;
};
