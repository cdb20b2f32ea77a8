#pragma once

#include "platform/AppearanceSource.h"

#include <QColor>
#include <QImage>
#include <QWidget>

// The glowing band behind the caption line being spoken: three blurred horizontal gradients in
// the theme's perimeter and caption-band colours, or under increased contrast one plain rounded
// band; both at 0.75 of their strength while playback opens. It reaches Bleed points beyond the
// line on every side, so its host places it round the line. The band is drawn into an image when
// the size, the colours or the opening change, never while painting. Takes no clicks and is
// hidden from screen readers.
class MacCaptionHighlight final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal Bleed = 18;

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

    // The band as painted; null while there is nothing to draw.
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
