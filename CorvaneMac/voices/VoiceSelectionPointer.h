#pragma once

class QWidget;

// The pointer over a voice that can be chosen: the pointing hand while the row is enabled, the
// arrow otherwise. The widget keeps the cursor, so the pointer changes back as it leaves the row,
// and at once when the row stops being enabled under it.
namespace VoiceSelectionPointer {

void apply(QWidget* row, bool enabled);

}  // namespace VoiceSelectionPointer
