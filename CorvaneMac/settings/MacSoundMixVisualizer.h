#pragma once

#include "design/MacCachedLayer.h"

#include <QColor>
#include <QList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

// A small picture of the background-sound mix: bars for the other applications' sound at the
// background level, under the curve of the muffle filter with a dot at its corner. Changes of the
// level and the muffle ease over 0.2 s (at once with low resource). While live, low resource is
// off and its page is active, the bars move, redrawn every 33 ms; otherwise the picture is drawn
// once in its still form and again only when its inputs change. Screen readers read it as one
// image, "Sound mix", valued by the level and the muffle.
class MacSoundMixVisualizer final : public QWidget {
    Q_OBJECT

public:
    static constexpr int FrameIntervalMs = 33;
    static constexpr int DefaultBarCount = 24;

    struct Colours {
        QColor bar;
        QColor line;
    };

    explicit MacSoundMixVisualizer(int barCount = DefaultBarCount, QWidget* parent = nullptr);

    // One value in 0.04...1 per bar for background level b and muffle amount m (both 0...100) at
    // time t (seconds since 2001), still or moving.
    static QList<double> barHeights(double background, double muffle, int barCount, double t, bool still);
    // Draws the bars and the muffle curve into a canvas of `size` whose top left is the origin.
    static void draw(QPainter& painter, const QSizeF& size, const QList<double>& heights, double muffle,
                     const Colours& colours);

    int background() const { return m_background; }
    int muffle() const { return m_muffle; }
    // The first values show at once; later ones ease in.
    void setValues(int background, int muffle);
    bool isLive() const { return m_live; }
    void setLive(bool live);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    // The values drawn now, between the old and new ones while they ease.
    double shownBackground() const { return m_shown[0]; }
    double shownMuffle() const { return m_shown[1]; }
    // Whether the frame timer runs, and the time of the frame drawn (0 when still).
    bool isMoving() const { return m_frames.isActive(); }
    double frameTime() const { return m_time; }
    // What screen readers read as its value: "40 %, 65", or "40 %, Off" without muffle.
    QString accessibleValue() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEnvironment();
    void refreshMotion();
    void rebuild();

    const int m_barCount;
    int m_background = 0;
    int m_muffle = 0;
    bool m_hasValues = false;
    bool m_live = false;
    bool m_active = false;
    bool m_lowResource = false;
    qreal m_opacity = 1;
    double m_shown[2] = {0, 0};
    double m_from[2] = {0, 0};
    double m_time = 0;
    QVariantAnimation m_ease;
    QTimer m_frames;
    // Cached for painting.
    qreal m_scale = 1;
    Colours m_colours;
    QColor m_fill;
    QColor m_rim;
    MacCachedLayer m_backdrop;
    QList<double> m_heights;
};
