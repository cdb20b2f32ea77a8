#include "design/MacTextButtonStyle.h"

namespace {

constexpr qreal HorizontalPadding = 7;
constexpr qreal VerticalPadding = 3;
constexpr qreal CornerRadius = 6;  // fixed: it does not follow the UI scale
constexpr qreal PressedOpacity = 0.16;
constexpr qreal HoverOpacity = 0.09;

qreal fillOpacity(const MacButtonState& state)
{
    if (!state.enabled)
        return 0;
    if (state.pressed)
        return PressedOpacity;
    return state.hover ? HoverOpacity : 0;
}

}  // namespace

MacButtonFace MacTextButtonStyle::operator()(const MacButtonState& state,
                                             const MacControlEnvironment& environment) const
{
    return {
        .font = environment.controlFont(QFont::DemiBold),
        .label = environment.colour(state.enabled ? MacPalette::ink : MacPalette::inkTertiary),
        .horizontalPadding = environment.scaled(HorizontalPadding),
        .verticalPadding = environment.scaled(VerticalPadding),
        .cornerRadius = CornerRadius,
        .fill = environment.ink(fillOpacity(state)),
    };
}
