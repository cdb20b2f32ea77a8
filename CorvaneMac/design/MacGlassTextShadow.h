#pragma once

#include "design/MacGlassLevel.h"

#include <QColor>
#include <QGraphicsEffect>

class QWidget;

// A soft glow of the base surface colour behind text on thin glass, so it stays legible over a
// busy desktop. Solid surfaces, opaque glass and focused glass from 0.4 up need none.
class MacGlassTextShadow final : public QGraphicsEffect {
    Q_OBJECT

public:
    // The shadow's opacity for a glass level and window focus; 0 means no shadow.
    static double opacity(MacGlassLevel level, bool focused);
    // Gives content the shadow for level; it follows panelFocused and the colour scheme of content's
    // environment. content owns the effect.
    static MacGlassTextShadow* apply(QWidget* content, MacGlassLevel level);

    void setLevel(MacGlassLevel level);
    double shownOpacity() const { return opacity(m_level, m_focused); }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    explicit MacGlassTextShadow(MacGlassLevel level);
    void follow(const QWidget& content);

    MacGlassLevel m_level;
    bool m_focused = true;
    QColor m_colour;
};
