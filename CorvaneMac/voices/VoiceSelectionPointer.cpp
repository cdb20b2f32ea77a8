/*
 * Sets a row's cursor to match whether it can be chosen.
 */
#include "voices/VoiceSelectionPointer.h"

#include <QWidget>

namespace VoiceSelectionPointer {

void apply(QWidget* row, bool enabled)
{
    row->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace VoiceSelectionPointer
