#pragma once

#include "design/MacPortraitPigment.h"

#include <QImage>
#include <QWidget>

// The persona's face at rest for the theme colour control: still, eyes open and lit as during
// playback, the hair and eyes recoloured with the pigment of the environment's theme. The art is our
// own, drawn once; the picture is decorative and hidden from accessibility.
class MacPortraitPreview final : public QWidget {
    Q_OBJECT

public:
    // The side of the preview, in points; it does not follow the UI scale.
    static constexpr int Side = 52;

    explicit MacPortraitPreview(QWidget* parent = nullptr);

    // The face before recolouring: premultiplied RGBA, the hair in the source pigment, the eyes warm.
    static const QImage& artwork();
    // What the theme asks of the portrait: its colour and greyscale flag.
    const MacPortraitPigment& pigment() const { return m_pigment; }
    // The recoloured face being shown.
    const QImage& image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setPigment(const MacPortraitPigment& pigment);

    MacPortraitPigment m_pigment;
    QImage m_image;
};
