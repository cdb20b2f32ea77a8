/*
 * Paints a prompt's background in two steps, the fill and then the outline over its edge, with
 * colours looked up in the given environment on each call.
 */
#include "attentionviews/detail/PromptSurface.h"

#include "design/ControlPainting.h"
#include "design/MacControlState.h"
#include "design/MacPaletteAliases.h"

#include <QPainter>

namespace {

constexpr qreal GlassFillOpacity = 0.92;
constexpr qreal OutlineOpacity = 0.45;

}  // namespace

void paintPromptSurface(QPainter& painter, const QRectF& rect, qreal radius, const MacControlEnvironment& environment,
                        qreal outlineWidth)
{
    // On glass the fill lets 8 % of what lies behind show through; otherwise the surface colour is
    // used as it is.
    const QColor fill = environment.glass.isGlass()
        ? withOpacity(environment.colour(MacContentPalette::card), GlassFillOpacity)
        : environment.colour(MacContentPalette::surface);
    ControlPainting::fillRounded(painter, rect, radius, fill);
    ControlPainting::strokeInside(painter, rect, radius,
                                  withOpacity(environment.colour(MacContentPalette::warning), OutlineOpacity), outlineWidth);
}
