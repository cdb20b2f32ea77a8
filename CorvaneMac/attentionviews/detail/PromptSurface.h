#pragma once

#include <QRectF>

class QPainter;
struct MacControlEnvironment;

// The card behind a prompt that waits on the user: a rounded rectangle filled with the canvas colour
// on solid surfaces or the elevated colour at 92 % on glass, outlined inside its edge in the warning
// colour at 45 % and `outlineWidth` points wide.
void paintPromptSurface(QPainter& painter, const QRectF& rect, qreal radius, const MacControlEnvironment& environment,
                        qreal outlineWidth);
