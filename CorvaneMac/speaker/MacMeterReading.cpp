/*
 * Walks the four optional texts by pointer, so none is copied, before isOpening decides.
 */
#include "speaker/MacMeterReading.h"

bool MacMeterMetadata::hasContent() const
{
    for (const std::optional<QString>* text : {&title, &agent, &origin, &thread}) {
        if (*text && !(*text)->isEmpty())
            return true;
    }
    return isOpening;
}
