/*
 * Hands out one process-wide announcer, built on the first call.
 */
#include "speech/MacCaptureEngineEvents.h"

MacCaptureEngineEvents& MacCaptureEngineEvents::shared()
{
    static MacCaptureEngineEvents events;
    return events;
}
