#pragma once

#include "design/MacControlState.h"
#include "speaker/detail/PerimeterLightBeneath.h"
#include "speaker/detail/PerimeterLightLayers.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

#include <span>

// Sixteen light levels as a soft band of light round the inside of a rounded surface: pool i sits i
// sixteenths of a turn clockwise from the middle of the right edge, blended smoothly between pool
// centres. It draws nothing for fewer than sixteen levels. It takes no clicks and screen readers
// pass over it.
class PerimeterLight final : public QWidget {
    Q_OBJECT

public:
    static constexpr int StopCount = 49;

    explicit PerimeterLight(qreal cornerRadius, QWidget* parent = nullptr);

    // The light's strength (0…1) at each of the 49 stops round the edge, the last closing the ring on
    // pool 0: smoothly blended between pool centres, thinner between them, over a base of 0.29 of the
    // brightest pool, and at 0.75 while the opening of a line plays. Empty for fewer than 16 levels.
    static QList<qreal> strengths(std::span<const double> levels, bool isOpening);

    const QList<double>& levels() const { return m_levels; }
    bool isOpening() const { return m_isOpening; }
    void setLevels(QList<double> levels, bool isOpening);

    // The light as painted, blurred passes and all. It is made when the levels, the size or the
    // colours change while the light shows, so that a paint only draws it; null while there is
    // nothing to draw. A change of the levels composes it from layers kept for the size and colours
    // and draws only the part of the edge whose light changed, over what lies beneath as kept.
    const QImage& light() const { return m_light; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PerimeterLightLayers::Shape currentShape() const;
    // Makes the light anew while it shows and what it is drawn from changed, and then schedules a
    // paint of what changed.
    void refresh();
    // Makes the light anew when what it is drawn from changed; returns the area that changed.
    QRegion makeLight();

    const qreal m_cornerRadius;
    QList<double> m_levels;
    bool m_isOpening = false;
    MacControlEnvironment m_environment;
    PerimeterLightLayers m_layers;
    QList<qreal> m_stops;
    QImage m_light;
    PerimeterLightBeneath m_beneath;
};
