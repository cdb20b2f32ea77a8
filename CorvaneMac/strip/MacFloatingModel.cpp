/*
 * Each setter ignores an unchanged value and stores a new one before it emits, so a slot that
 * reads the model back sees the new state.
 */
#include "strip/MacFloatingModel.h"

void MacFloatingModel::setOnScreen(bool onScreen)
{
    if (m_onScreen == onScreen)
        return;
    m_onScreen = onScreen;
    Q_EMIT onScreenChanged(onScreen);
}

void MacFloatingModel::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    Q_EMIT hoveringChanged(hovering);
}

void MacFloatingModel::setKey(bool key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT keyChanged(key);
}
