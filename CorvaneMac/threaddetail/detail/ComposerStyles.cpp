/*
 * Builds the style functions that give the composer's controls their font, colours, padding and
 * size. Each function returns a closure that is handed the button's state and the environment, so
 * press, enabling, accent and scale are read when the face is built, while facts about the
 * composer, such as a chosen segment, are fixed when the style is made. A change of such a fact
 * therefore needs a new style. Labels share one dimming rule for a pressed button.
 */
#include "threaddetail/detail/ComposerStyles.h"

#include "design/MacAccentPair.h"
#include "design/MacPaletteAliases.h"

namespace {

// The segment measures go into the face as they are, without environment.scaled().
constexpr qreal SegmentPoints = 10.5;
constexpr qreal SegmentHorizontalPadding = 7;
constexpr qreal SegmentVerticalPadding = 2.5;
constexpr qreal SegmentRadius = 5;
// Symbols of the input row, points at the UI scale.
constexpr qreal RowSymbolPoints = 12.5;
constexpr qreal SendSymbolPoints = 12;
// These sizes and the symbol points above pass through environment.scaled() or environment.font()
// where they are used.
constexpr qreal RowButtonWidth = 26;
constexpr qreal RowButtonHeight = 28;
constexpr qreal SendSide = 26;
constexpr qreal DisabledSendOpacity = 0.08;
// A plain button under the pointer's press: its label dims.
constexpr qreal PressedLabelOpacity = 0.7;
// Taken unscaled, like the segment measures.
constexpr qreal RemoveSide = 13;
constexpr qreal RemoveCrossPoints = 7;
constexpr qreal RemoveCircleOpacity = 0.75;

// Handles the label alone; fills keep their colour during a press.
QColor pressedDimmed(const QColor& colour, const MacButtonState& state)
{
    return state.pressed ? withOpacity(colour, PressedLabelOpacity) : colour;
}

}  // namespace

namespace ComposerStyles {

MacButtonStyle modeSegment(bool selected)
{
    return [selected](const MacButtonState& state, const MacControlEnvironment& environment) {
        MacButtonFace face{
            .font = macFont(SegmentPoints, selected ? QFont::DemiBold : QFont::Medium),
            .horizontalPadding = SegmentHorizontalPadding,
            .verticalPadding = SegmentVerticalPadding,
            .cornerRadius = SegmentRadius,
        };
        // An unselected segment leaves the fill at the face's default and sets just the label.
        if (selected) {
            const MacAccentPair pair = MacAccentPair::of(environment);
            face.fill = pair.fill;
            face.label = pressedDimmed(pair.text, state);
        } else {
            face.label = pressedDimmed(environment.colour(MacThreadPalette::secondaryInk), state);
        }
        return face;
    };
}

MacButtonStyle attach()
{
    return [](const MacButtonState& state, const MacControlEnvironment& environment) {
        // Whether the button can act comes from its own enabled state here, unlike dictation(),
        // which is told by its caller.
        const MacPaletteColour& ink = state.enabled ? MacThreadPalette::secondaryInk : MacThreadPalette::tertiaryInk;
        return MacButtonFace{
            .font = environment.font(RowSymbolPoints, QFont::Medium),
            .label = pressedDimmed(environment.colour(ink), state),
            .minimumWidth = environment.scaled(RowButtonWidth),
            .minimumHeight = environment.scaled(RowButtonHeight),
        };
    };
}

// Recording outranks canReply: while recording, the danger colours show even if the thread takes
// no replies.
MacButtonStyle dictation(bool recording, bool canReply)
{
    return [recording, canReply](const MacButtonState& state, const MacControlEnvironment& environment) {
        // The width constant serves both sides, so the face is square; a side of 26 gets a radius
        // of 13 and becomes a circle.
        const qreal side = environment.scaled(RowButtonWidth);
        MacButtonFace face{
            .font = environment.font(RowSymbolPoints, QFont::DemiBold),
            .minimumWidth = side,
            .minimumHeight = side,
            .cornerRadius = side / 2,  // the circle is what takes the pointer
        };
        if (recording) {
            face.label = environment.colour(MacThreadPalette::danger);
            face.fill = environment.colour(MacThreadPalette::dangerWash);
        } else {
            face.label = environment.colour(canReply ? MacThreadPalette::secondaryInk : MacThreadPalette::tertiaryInk);
        }
        // Dimming comes after the choice of ink, so one line covers both states.
        face.label = pressedDimmed(face.label, state);
        return face;
    };
}

MacButtonStyle send()
{
    return [](const MacButtonState& state, const MacControlEnvironment& environment) {
        const qreal side = environment.scaled(SendSide);
        MacButtonFace face{
            .font = environment.font(SendSymbolPoints, QFont::Bold),
            .minimumWidth = side,
            .minimumHeight = side,
            .cornerRadius = side / 2,
        };
        // Fill and label come from the same accent pair. The disabled face skips pressedDimmed().
        if (state.enabled) {
            const MacAccentPair pair = MacAccentPair::of(environment);
            face.fill = pair.fill;
            face.label = pressedDimmed(pair.text, state);
        } else {
            face.fill = environment.ink(DisabledSendOpacity);
            face.label = environment.colour(MacThreadPalette::tertiaryInk);
        }
        return face;
    };
}

MacButtonStyle removePhoto()
{
    return [](const MacButtonState& state, const MacControlEnvironment&) {
        // Half of 13 gives a radius of 6.5, a full circle.
        return MacButtonFace{
            .font = macFont(RemoveCrossPoints, QFont::Bold),
            .label = pressedDimmed(Qt::white, state),
            .minimumWidth = RemoveSide,
            .minimumHeight = RemoveSide,
            .cornerRadius = RemoveSide / 2,
            .fill = withOpacity(Qt::black, RemoveCircleOpacity),
        };
    };
}

}  // namespace ComposerStyles
