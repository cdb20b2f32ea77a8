// The processing of a finished capture: it runs in phase thinking, in the controller's work task.

#include "talk/MacPushToTalk.h"

QCoro::Task<> MacPushToTalk::processCapture(QPointer<MacPushToTalk> self, Capture capture, qint64 generation,
                                            CancelToken token)
{
    if (!self || !self->isCurrentCapture(generation, token))
        co_return;  // whoever cancelled the capture has reset it
    if (!self->m_hooks.captureIsAllowed()) {
        self->refuseLocked();
        co_return;
    }
    // Transcription, routing and the upload of `capture` come with the capture processing; until
    // then the capture waits in phase thinking for a cancel.
    Q_UNUSED(capture);
}
