#pragma once

#include "design/MacControlState.h"

#include <QColor>
#include <QImage>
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

    // The light as painted, blurred passes and all. It is made when the model, the size or the
    // colours change while the overlay shows, so that a paint only draws it; null while unlit.
    const QImage& light() const { return m_light; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What the light is drawn from; the same inputs draw the same light.
    struct LightInputs {
        QList<qreal> stops;
        QColor colour;
        QSize size;
        qreal ratio = 1;
        bool operator==(const LightInputs&) const = default;
    };

    LightInputs currentInputs() const;
    // Makes the light anew while the overlay shows and what it is drawn from changed, and then
    // schedules a paint.
    void refresh();
    // Makes the light anew when what it is drawn from changed; true when it did.
    bool makeLight();
    QImage drawnLight(const LightInputs& inputs) const;

    QPointer<MacGlowVisualModel> m_visuals;
    const bool m_enabled;
    const qreal m_cornerRadius;
    MacControlEnvironment m_environment;
    LightInputs m_lightInputs;
    QImage m_light;
};
