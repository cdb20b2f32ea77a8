#pragma once

#include "design/MacButton.h"

// The everyday button: a faint tinted shape with an outline on solid surfaces. destructive paints
// it in the danger colour, emphasized fills it with ink, selected marks the chosen one of a few, and
// icon makes a square button for a symbol.
struct MacSecondaryButtonStyle {
    bool destructive = false;
    bool emphasized = false;
    bool selected = false;
    bool icon = false;

    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};
