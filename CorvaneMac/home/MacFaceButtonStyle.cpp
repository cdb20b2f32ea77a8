#include "home/MacFaceButtonStyle.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <cmath>

MacFaceButtonStyle::Look MacFaceButtonStyle::operator()(const MacButtonState& state) const
{
    return {state.enabled && state.pressed ? PressedScale : 1.0, state.enabled ? 1.0 : DisabledOpacity};
}

bool MacFaceButtonStyle::hits(const QRectF& area, QPointF point)
{
    const qreal radius = std::min(area.width(), area.height()) / 2;
    const QPointF offset = point - area.center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void MacFaceButtonStyle::apply(QWidget& label, const QRect& area, const Look& look)
{
    QRectF scaled(QPointF(), QSizeF(area.size()) * look.scale);
    scaled.moveCenter(QRectF(area).center());
    label.setGeometry(scaled.toRect());
    // Opaque, the label draws straight to the screen; only a dimmed one goes through an effect.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label.graphicsEffect());
    if (look.opacity >= 1) {
        if (effect)
            label.setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&label);
        label.setGraphicsEffect(effect);
    }
    effect->setOpacity(look.opacity);
}
