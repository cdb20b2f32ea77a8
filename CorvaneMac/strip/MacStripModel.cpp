/*
 * Stores each flag before emitting its change signal, so a slot that reads the getter back sees
 * the new value; setting an equal value returns early and emits nothing.
 */
#include "strip/MacStripModel.h"

void MacStripModel::setOnScreen(bool onScreen)
{
    if (m_onScreen == onScreen)
        return;
    m_onScreen = onScreen;
    Q_EMIT onScreenChanged(onScreen);
}

void MacStripModel::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    Q_EMIT hoveringChanged(hovering);
}

void MacStripModel::setKey(bool key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT keyChanged(key);
}

void MacStripModel::setPinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    Q_EMIT pinnedChanged(pinned);
}
