#pragma once

#include "design/MacGlassLevel.h"

#include <QColor>
#include <QImage>
#include <QGraphicsEffect>

class QWidget;

// A soft glow of the base surface colour behind text on thin glass, so it stays legible over a
// busy desktop. Solid surfaces, opaque glass and focused glass from 0.4 up need none. A widget has
// one graphics effect, so the shadow also carries the opacity of the content it draws: a view
// that fades the content in animates contentOpacity instead of replacing the shadow.
class MacGlassTextShadow final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal contentOpacity READ contentOpacity WRITE setContentOpacity)

public:
    // The shadow's opacity for a glass level and window focus; 0 means no shadow.
    static double opacity(MacGlassLevel level, bool focused);
    // Gives content the shadow for level, or sets the level of the shadow it has; the shadow
    // follows panelFocused and the colour scheme of content's environment for as long as it is on
    // content. content owns the effect.
    static MacGlassTextShadow* apply(QWidget* content, MacGlassLevel level);
    // The shadow of premultiplied pixels in colour, blurred as this shadow blurs them; for views
    // that draw their own text layer instead of carrying an effect.
    static QImage shadowImage(const QImage& pixels, const QColor& colour);
    // How far the shadow reaches beyond the pixels it is made of, in points.
    static qreal reach();
    // Brings `shadow`, the shadow of earlier pixels of the same size and colour, up to date with
    // `pixels`, which differ from them only within `changed` (device pixels): only the part near
    // the change is blurred anew, so a waveform moving beside still text costs a small blur.
    static void renewShadow(QImage& shadow, const QImage& pixels, const QColor& colour, const QRect& changed);

    void setLevel(MacGlassLevel level);
    double shownOpacity() const { return opacity(m_level, m_focused); }
    // The opacity of the content with its shadow; 1 unless it is fading.
    qreal contentOpacity() const { return m_contentOpacity; }
    void setContentOpacity(qreal opacity);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MacGlassTextShadow(QWidget* content, MacGlassLevel level);
    void follow();
    // Renders anew the part of the content that the painter repaints into the kept source pixels
    // (the content padded to the shadow's reach, from `padded`'s top left); returns the device
    // pixels of the source that changed.
    QRect renewSource(const QPainter& painter, const QRect& padded);
    // The part of the content the painter repaints, in the content's coordinates; all of `padded`
    // where that cannot be told.
    QRegion repaintedArea(const QPainter& painter, const QRect& padded) const;
    // The shadow of the source in the current colour, renewed near what changed.
    void renewShadowOf(const QRect& changed);
    // The smallest rectangle of `pixels` holding every pixel that differs from `earlier`, whose top
    // left lies at `at` in `pixels`.
    static QRect changedRect(const QImage& pixels, const QImage& earlier, QPoint at);

    QWidget* m_content;
    MacGlassLevel m_level;
    bool m_focused = true;
    QColor m_colour;
    qreal m_contentOpacity = 1;
    // The content's pixels as painted last and their shadow, kept so that a paint renders and
    // blurs only what it repaints: Qt repaints every part of a window whose pixels change, and
    // copies pixels instead only for opaque widgets, which text on glass never is.
    struct {
        QImage source;
        QColor colour;
        QImage shadow;
    } m_last;
};
