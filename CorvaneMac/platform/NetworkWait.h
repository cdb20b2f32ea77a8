#pragma once

#include "platform/CancelToken.h"

#include <qcoro/qcorotask.h>

class QNetworkReply;

// Ends when the reply has finished (at once if it has). When the token is cancelled first, aborts
// the reply (so its connection closes) and throws CancellationError; a reply destroyed before it
// finished also throws CancellationError, since nobody can read it any more. The caller keeps
// owning the reply.
QCoro::Task<> awaitReply(QNetworkReply* reply, CancelToken token);

// Aborts the reply while it runs, so that its connection closes. A reply that has an error of its
// own, reported or on its way (Qt answers an authentication challenge itself, with an error, as
// soon as the headers came), is ending of its own accord and is left to end: an abort would report
// a second error, which Qt refuses with a warning. Deleting such a reply closes its connection.
// An aborted reply drops what Qt's network thread had posted to it and not yet delivered.
void abortRunning(QNetworkReply& reply);
