#pragma once

#include "design/MacButton.h"

// The faces of the composer's controls.
namespace ComposerStyles {

// A send-mode segment: 10.5 points, semibold in the accent pair when chosen, medium in the
// secondary ink on nothing otherwise.
MacButtonStyle modeSegment(bool selected);
// The attach button: its symbol in a 26 × 28 frame at the UI scale, secondary ink while it can act.
MacButtonStyle attach();
// The dictation button: a stop symbol in the danger colour on its wash while recording, else a
// microphone in the secondary ink while the thread takes replies.
MacButtonStyle dictation(bool recording, bool canReply);
// The send button: an arrow on a 26-point circle, in the accent pair while there is something to
// send.
MacButtonStyle send();
// A staged photo's remove button: a white cross on a black circle at 75 %.
MacButtonStyle removePhoto();

}  // namespace ComposerStyles
