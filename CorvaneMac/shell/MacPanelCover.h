#pragma once

#include "platform/X11Stacking.h"

#include <QList>
#include <QRectF>

// Whether one window stacked above the panel cannot hide any of it: it follows the pointer, is
// fully transparent or lies beside the panel. Anything unreadable counts as covering.
bool windowLeavesPanelUncovered(const StackedWindow& window, const QRectF& panel);

// Every window above leaves the panel uncovered.
bool panelUncovered(const QList<StackedWindow>& windowsAbove, const QRectF& panel);
