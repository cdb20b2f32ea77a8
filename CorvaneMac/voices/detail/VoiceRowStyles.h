#pragma once

#include "design/MacButton.h"

// The looks of the default-voice rows' buttons.
namespace VoiceRowStyles {

// A selectable row: the design system's row look.
MacButtonStyle row();
// A row that is not a button: nothing in any state.
MacButtonStyle still();
// The round preview button: 28 points across, a control fill in the canvas colour and a rim.
MacButtonStyle preview();

}  // namespace VoiceRowStyles
