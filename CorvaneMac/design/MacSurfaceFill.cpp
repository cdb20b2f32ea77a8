#include "design/MacSurfaceFill.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal GlassControlInkOpacity = 0.07;

}  // namespace

std::optional<QColor> MacSurfaceFill::fillColour(MacDrawingAppearance appearance) const
{
    if (!level.isGlass())
        return colour;
    if (role == MacSurfaceRole::card)
        return std::nullopt;
    return withOpacity(MacPalette::ink.resolve(appearance), GlassControlInkOpacity);
}

void MacSurfaceFill::paint(QPainter& painter, const QPainterPath& shape, MacDrawingAppearance appearance) const
{
    if (const auto fill = fillColour(appearance))
        painter.fillPath(shape, *fill);
}
