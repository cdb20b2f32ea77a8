/*
 * Supplies the styles of the voice rows' buttons as functions from a button's state and
 * environment to a face. Colours are looked up when a style is called, so a style holds none of
 * its own and follows the environment it is given.
 */
#include "voices/detail/VoiceRowStyles.h"

#include "design/MacRowButtonStyle.h"
#include "design/MacSurfaceFill.h"

namespace {

constexpr qreal PreviewSide = 28;
constexpr qreal PreviewSymbolPoints = 10;

}  // namespace

namespace VoiceRowStyles {

MacButtonStyle row()
{
    return MacRowButtonStyle();
}

MacButtonStyle still()
{
    // The button state is ignored, so hovering or pressing leaves the face as it is.
    return [](const MacButtonState&, const MacControlEnvironment& environment) {
        return MacButtonFace{.font = environment.controlFont(QFont::Normal),
                             .label = environment.colour(MacPalette::ink)};
    };
}

MacButtonStyle preview()
{
    return [](const MacButtonState& state, const MacControlEnvironment& environment) {
        // The canvas colour is the palette's "surface".
        const MacSurfaceFill fill{environment.glass, MacSurfaceRole::control, environment.colour(MacPalette::surface)};
        // A corner radius of 28 / 2 = 14 makes the face a circle at its minimum size. Where the
        // surface gives no plain fill colour, the fill is transparent and the outline still marks
        // the button.
        return MacButtonFace{
            .font = macFont(PreviewSymbolPoints, QFont::DemiBold),
            .label = state.enabled ? environment.colour(MacPalette::ink) : environment.disabledLabel(),
            .minimumWidth = PreviewSide,
            .minimumHeight = PreviewSide,
            .cornerRadius = PreviewSide / 2,
            .fill = fill.fillColour(environment.appearance).value_or(Qt::transparent),
            .outline = MacButtonFace::Outline{environment.colour(MacPalette::separator)},
        };
    };
}

}  // namespace VoiceRowStyles
