#pragma once

#include <QGraphicsEffect>

// Fades what it covers out towards its top and bottom edges: a gradient from transparent to
// opaque over `top` points at the top and back over `bottom` points at the bottom, applied to the
// drawn pixels with DestinationIn. With both at 0 it draws what it covers as it is.
class CaptionEdgeFade final : public QGraphicsEffect {
    Q_OBJECT

public:
    using QGraphicsEffect::QGraphicsEffect;

    void setFades(qreal top, qreal bottom);
    qreal top() const { return m_top; }
    qreal bottom() const { return m_bottom; }

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_top = 0;
    qreal m_bottom = 0;
};
