#pragma once

#include "design/MacButton.h"

// The main action of a page: a filled button in the accent colour, or in ink when accent colours
// are off.
struct MacPrimaryButtonStyle {
    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};
