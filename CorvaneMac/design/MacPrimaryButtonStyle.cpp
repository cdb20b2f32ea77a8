#include "design/MacPrimaryButtonStyle.h"

namespace {

constexpr qreal HorizontalPadding = 12;
constexpr qreal MinimumHeight = 28;
constexpr qreal CornerRadius = 7;
constexpr qreal DisabledFillOpacity = 0.08;
constexpr qreal HoverTintOpacity = 0.5;
constexpr qreal InkPressedOpacity = 0.78;
constexpr qreal InkHoverOpacity = 0.88;

QColor label(const MacButtonState& state, const MacControlEnvironment& environment)
{
    if (!state.enabled)
        return environment.disabledLabel();
    return environment.theme.accentColours ? environment.colour(environment.theme.swatches.onAccent)
                                           : environment.colour(MacPalette::surface);
}

void paintBackground(MacButtonFace& face, const MacButtonState& state, const MacControlEnvironment& environment)
{
    const MacTheme::Swatches& swatches = environment.theme.swatches;
    if (!state.enabled) {
        face.fill = environment.ink(DisabledFillOpacity);
    } else if (environment.theme.accentColours) {
        face.fill = environment.colour(state.pressed ? swatches.accentPressed : swatches.accent);
        if (state.hover && !state.pressed)
            face.tint = withOpacity(environment.colour(swatches.accentPressed), HoverTintOpacity);
    } else {
        face.fill = environment.ink(state.pressed ? InkPressedOpacity : state.hover ? InkHoverOpacity : 1);
    }
}

}  // namespace

MacButtonFace MacPrimaryButtonStyle::operator()(const MacButtonState& state,
                                                const MacControlEnvironment& environment) const
{
    MacButtonFace face{
        .font = environment.bodyFont(QFont::DemiBold),
        .label = label(state, environment),
        .horizontalPadding = environment.scaled(HorizontalPadding),
        .minimumHeight = environment.scaled(MinimumHeight),
        .cornerRadius = CornerRadius,
    };
    paintBackground(face, state, environment);
    if (environment.appearance.increasedContrast)
        face.outline = MacButtonFace::Outline{environment.colour(MacPalette::ink)};
    return face;
}
