#include "design/MacEffectNesting.h"

#include <QGraphicsEffect>
#include <QWidget>

bool MacEffectNesting::holdsEffects(const QWidget& widget)
{
    // Called on every paint of an effect: walks the children without collecting them.
    for (const QObject* object : widget.children()) {
        if (!object->isWidgetType())
            continue;
        const auto* child = static_cast<const QWidget*>(object);
        if (child->isWindow() || child->isHidden())
            continue;
        const QGraphicsEffect* effect = child->graphicsEffect();
        if ((effect && effect->isEnabled()) || holdsEffects(*child))
            return true;
    }
    return false;
}
