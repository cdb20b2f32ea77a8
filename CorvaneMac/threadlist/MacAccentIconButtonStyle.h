#pragma once

#include "design/MacButton.h"

// The one filled, accent-coloured icon button of the thread list (New Thread): a rounded face in
// the theme's accent, or in ink when accent colours are off, darker while hovered or pressed, and a
// faint ink face with a tertiary symbol while disabled. It adds no padding or size of its own.
struct MacAccentIconButtonStyle {
    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};
