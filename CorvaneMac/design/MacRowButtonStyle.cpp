#include "design/MacRowButtonStyle.h"

MacButtonFace MacRowButtonStyle::operator()(const MacButtonState& state, const MacControlEnvironment& environment) const
{
    const bool pressed = state.enabled && state.pressed;
    const bool hover = state.enabled && state.hover;
    return {
        .font = environment.controlFont(QFont::Normal),
        .label = environment.colour(state.enabled ? MacPalette::ink : MacPalette::inkTertiary),
        .cornerRadius = CornerRadius,
        .fill = environment.ink(pressed ? PressedOpacity : hover ? HoverOpacity : 0),
    };
}
