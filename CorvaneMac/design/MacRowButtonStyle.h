#pragma once

#include "design/MacButton.h"

// The look of a row that is a button (a speaker row, a "Show more" line): nothing at rest, a faint
// ink wash on hover and a stronger one while pressed, in a shape rounded by 7 points. A disabled
// row shows neither. The row lays out its own content, so the style adds no padding.
struct MacRowButtonStyle {
    static constexpr qreal CornerRadius = 7;
    static constexpr qreal HoverOpacity = 0.06;
    static constexpr qreal PressedOpacity = 0.12;

    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};
