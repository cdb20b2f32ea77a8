#include "threadlist/MacAccentIconButtonStyle.h"
#include "design/MacPaletteAliases.h"

namespace {

constexpr qreal CornerRadius = 8;
constexpr qreal HoverLayerOpacity = 0.45;
constexpr qreal InkPressedOpacity = 0.78;
constexpr qreal InkHoverOpacity = 0.88;
constexpr qreal DisabledInkOpacity = 0.08;

}  // namespace

MacButtonFace MacAccentIconButtonStyle::operator()(const MacButtonState& state,
                                                   const MacControlEnvironment& environment) const
{
    MacButtonFace face{.cornerRadius = CornerRadius};
    if (!state.enabled) {
        // A disabled button ignores the pointer: hovered or pressed, it looks as at rest.
        face.fill = environment.ink(DisabledInkOpacity);
        face.label = environment.colour(MacThreadPalette::tertiaryInk);
        return face;
    }
    const MacTheme::Swatches& swatches = environment.theme.swatches;
    if (environment.theme.accentColours) {
        face.fill = environment.colour(state.pressed ? swatches.accentPressed : swatches.accent);
        if (state.hover && !state.pressed)
            face.tint = withOpacity(environment.colour(swatches.accentPressed), HoverLayerOpacity);
        face.label = environment.colour(swatches.onAccent);
    } else {
        face.fill = environment.ink(state.pressed ? InkPressedOpacity : state.hover ? InkHoverOpacity : 1);
        // The canvas of the thread views is the design system's lightest surface.
        face.label = environment.colour(MacThreadPalette::canvas);
    }
    return face;
}
