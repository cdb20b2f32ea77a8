#pragma once

#include "platform/AppearanceSource.h"

#include <QColor>
#include <QImage>
#include <QWidget>

// The glowing band behind the caption line being spoken: three blurred horizontal gradients in
// the theme's perimeter and caption-band colours, or under increased contrast one plain rounded
// band; both at 0.75 of their strength while playback opens. It reaches Bleed points beyond the
// line on every side, so its host places it round the line. The band is drawn into an image when
// the size, the colours or the opening change, never while painting. Its gradients run across, so
// away from its top and bottom every row is the same: a band taller than two edges is drawn with
// one middle row, which is stretched when painted, and lines of one width share one band however
// tall they are. Takes no clicks and is hidden from screen readers.
class MacCaptionHighlight final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal Bleed = 18;
    // How far from its top and bottom a band's rows can differ, in points: the bleed, the layers'
    // insets and corners and the widest blur's reach, with room to spare.
    static constexpr int Edge = 64;

    // The opacities of the three blurred layers: the outer glow, the band and its tint.
    struct Layers {
        double glow = 0;
        double band = 0;
        double tint = 0;

        friend bool operator==(const Layers&, const Layers&) = default;
    };

    // For a theme colour of relative luminance L in a scheme, while opening or not.
    static Layers layers(double luminance, ColourScheme scheme, bool opening);

    explicit MacCaptionHighlight(QWidget* parent = nullptr);

    bool isOpening() const { return m_opening; }
    void setOpening(bool opening);
    // How much of the band shows (0…1), for its host's transitions.
    void setPresence(qreal presence);
    qreal presence() const { return m_presence; }

    // The band as drawn, at most 2 Edge + 1 points high (the middle row stands for the rows
    // between the edges); null while there is nothing to draw.
    const QImage& band() const { return m_band; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What the band is drawn from; the same inputs draw the same band.
    struct Inputs {
        QSize size;
        qreal ratio = 1;
        QColor perimeter;
        QColor captionBand;
        double luminance = 0;
        ColourScheme scheme = ColourScheme::light;
        bool increasedContrast = false;
        bool opening = false;

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    Inputs currentInputs() const;
    void refresh();
    bool makeBand();
    static QImage drawnBand(const Inputs& inputs);

    bool m_opening = false;
    qreal m_presence = 1;
    Inputs m_environmentInputs;
    Inputs m_bandInputs;
    bool m_bandMade = false;
    QImage m_band;
};
