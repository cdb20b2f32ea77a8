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
    // The same shadow made from the shadow of `earlier` pixels of the same size and colour: only
    // the part near the pixels that changed is blurred anew, so a waveform moving beside still
    // text costs a small blur.
    static QImage shadowImage(const QImage& pixels, const QColor& colour, const QImage& earlier,
                              const QImage& earlierShadow);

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
    // The shadow of the source's pixels; the same pixels in the same colour reuse the last one.
    QImage shadowOf(const QPixmap& source);
    // The smallest rectangle holding every pixel that differs between two images of one size.
    static QRect changedRect(const QImage& pixels, const QImage& earlier);

    QWidget* m_content;
    MacGlassLevel m_level;
    bool m_focused = true;
    QColor m_colour;
    qreal m_contentOpacity = 1;
    struct {
        QImage source;
        QColor colour;
        QImage shadow;
    } m_last;
};
