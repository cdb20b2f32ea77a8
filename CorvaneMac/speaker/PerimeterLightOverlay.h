#pragma once

#include "design/MacControlState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <span>

class MacGlowVisualModel;

// The glow's sixteen pools as a soft band of light round the inside of a rounded surface, shown
// while enabled and some pool is lit. Pool i sits i sixteenths of a turn clockwise from the middle
// of the right edge. It takes no clicks.
class PerimeterLightOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr int StopCount = 49;

    // visuals is observed, never owned.
    PerimeterLightOverlay(MacGlowVisualModel* visuals, bool enabled, qreal cornerRadius, QWidget* parent = nullptr);

    // The light shows now.
    bool isLit() const;

    // The light's strength (0…1) at each of the 49 stops round the edge, the last closing the ring on
    // pool 0: smoothly blended between pool centres, thinner between them, over a base of 0.29 of the
    // brightest pool, and at 0.75 while the opening of a line plays. Empty for fewer than 16 levels.
    static QList<qreal> strengths(std::span<const double> levels, bool isOpening);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MacGlowVisualModel> m_visuals;
    const bool m_enabled;
    const qreal m_cornerRadius;
    MacControlEnvironment m_environment;
};
