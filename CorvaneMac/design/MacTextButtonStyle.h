#pragma once

#include "design/MacButton.h"

// The lightest button: a semibold label whose rounded background shows only under the pointer or
// while pressed.
struct MacTextButtonStyle {
    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};
