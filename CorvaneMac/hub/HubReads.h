#pragma once

#include "hub/Catalog.h"
#include "hub/HubClient.h"
#include "hub/HubState.h"
#include "hub/MacSTTHints.h"
#include "hub/SessionCard.h"
#include "platform/CancelToken.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// The record reads the hub model makes through a client. Nothing is retried; builder, reader,
// transport and decoding failures pass through unchanged.
class HubReads final {
public:
    // The most a state reply may hold.
    static constexpr qint64 StateLimit = 524'288;

    // GET of the state at `path` (always "/v1/state"), read through the bounded reader on the
    // short session. 200: the decoded state; 401: HubError unauthorized; any other status:
    // HubError http with that status and an empty message.
    static QCoro::Task<HubState> fetchState(HubClient client, QString path, CancelToken token = {});
    // The most a speech-hints reply may hold.
    static constexpr qint64 STTHintsLimit = 65'536;
    // GET "/v1/stt-hints" through the bounded reader. 200: the decoded hints; 404 or 405: none
    // (the hub offers no hints); 401: HubError unauthorized; any other status: HubError http.
    static QCoro::Task<std::optional<MacSTTHints>> sttHints(HubClient client, CancelToken token = {});
};
