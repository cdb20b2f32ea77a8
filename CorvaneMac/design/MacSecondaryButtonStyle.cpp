#include "design/MacSecondaryButtonStyle.h"

namespace {

constexpr qreal HorizontalPadding = 10;
constexpr qreal MinimumSide = 28;
constexpr qreal CornerRadius = 7;
constexpr qreal IconCornerRadius = 8;

constexpr qreal EmphasizedPressedOpacity = 0.78;
constexpr qreal EmphasizedHoverOpacity = 0.88;
constexpr qreal SelectedPressedTint = 0.1;
constexpr qreal SelectedHoverTint = 0.05;
constexpr qreal PressedOpacity = 0.17;
constexpr qreal HoverOpacity = 0.11;
constexpr qreal RestingOpacity = 0.06;
constexpr qreal DisabledOpacity = 0.04;
constexpr qreal DestructiveOutlineOnGlass = 0.6;
constexpr qreal RestingIconOutline = 0.7;

}  // namespace

MacButtonFace MacSecondaryButtonStyle::operator()(const MacButtonState& given,
                                                  const MacControlEnvironment& environment) const
{
    // A disabled button shows neither hover nor press.
    const MacButtonState state{given.enabled, given.enabled && given.pressed, given.enabled && given.hover};
    const MacTheme& theme = environment.theme;
    const bool glass = environment.glass.isGlass();

    MacButtonFace face{
        .font = environment.bodyFont(icon || destructive ? QFont::DemiBold : QFont::Medium),
        .horizontalPadding = icon ? 0 : environment.scaled(HorizontalPadding),
        .minimumWidth = icon ? environment.scaled(MinimumSide) : 0,
        .minimumHeight = environment.scaled(MinimumSide),
        .cornerRadius = icon ? IconCornerRadius : CornerRadius,
    };

    const QColor selectedInk = theme.accentColours ? environment.colour(theme.swatches.accentInk)
                                                   : environment.colour(MacPalette::ink);
    if (!state.enabled)
        face.label = environment.disabledLabel();
    else if (emphasized)
        face.label = environment.colour(MacPalette::surface);
    else if (selected)
        face.label = selectedInk;
    else
        face.label = environment.colour(destructive ? MacPalette::danger : MacPalette::ink);

    if (emphasized) {
        face.fill = environment.ink(state.pressed ? EmphasizedPressedOpacity
                                    : state.hover ? EmphasizedHoverOpacity
                                                  : 1);
    } else if (selected) {
        face.fill = theme.accentColours ? environment.colour(theme.swatches.accentWash)
                                        : environment.colour(MacPalette::canvas);
        face.tint = environment.ink(state.pressed ? SelectedPressedTint : state.hover ? SelectedHoverTint : 0);
    } else {
        const qreal resting = icon ? 0 : RestingOpacity;
        const qreal opacity = !state.enabled ? (icon ? 0 : DisabledOpacity)
            : state.pressed                  ? PressedOpacity
            : state.hover                    ? HoverOpacity
                                             : resting;
        face.fill = withOpacity(environment.colour(destructive ? MacPalette::danger : MacPalette::ink), opacity);
    }

    if (glass && !environment.appearance.increasedContrast && !destructive)
        return face;
    QColor outline = destructive
        ? withOpacity(environment.colour(MacPalette::danger), glass ? DestructiveOutlineOnGlass : 1)
        : selected ? selectedInk
                   : environment.colour(MacPalette::separator);
    if (icon && !selected && !glass)
        outline = withOpacity(outline, state.hover || state.pressed ? 1 : RestingIconOutline);
    face.outline = MacButtonFace::Outline{outline, !state.enabled};
    return face;
}
