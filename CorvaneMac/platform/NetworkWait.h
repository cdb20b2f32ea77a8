#pragma once

#include "platform/CancelToken.h"

#include <qcoro/qcorotask.h>

class QNetworkReply;

// Ends when the reply has finished (at once if it has). When the token is cancelled first, aborts
// the reply (so its connection closes) and throws CancellationError; a reply destroyed before it
// finished also throws CancellationError, since nobody can read it any more. The caller keeps
// owning the reply.
QCoro::Task<> awaitReply(QNetworkReply* reply, CancelToken token);
