#pragma once

#include "design/MacGlassLevel.h"
#include "design/MacPalette.h"

#include <QColor>

#include <optional>

class QPainter;
class QPainterPath;

enum class MacSurfaceRole { card, control };

// The fill of cards and fields: the given colour on solid surfaces; on glass a faint ink wash for
// controls and nothing for cards, so the glass shows through.
struct MacSurfaceFill {
    MacGlassLevel level;
    MacSurfaceRole role = MacSurfaceRole::card;
    QColor colour;  // the solid surface's colour

    // What fills the shape; nothing for a card on glass.
    std::optional<QColor> fillColour(MacDrawingAppearance appearance) const;
    void paint(QPainter& painter, const QPainterPath& shape, MacDrawingAppearance appearance) const;
};
