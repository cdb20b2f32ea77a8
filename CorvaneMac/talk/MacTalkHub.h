#pragma once

#include "hub/Pairing.h"
#include "hub/SessionCard.h"
#include "platform/CancelToken.h"

#include <qcoro/qcorotask.h>

#include <optional>

// The hub as the talk pipeline reaches it; every call goes to pairing(). Calls are made on the
// main thread; each takes the task's token.
class MacTalkHub {
public:
    virtual ~MacTalkHub() = default;

    virtual Pairing pairing() const = 0;

    // The listening beat (HubControlCalls::setListening): the state the hub acknowledged, if stated.
    virtual QCoro::Task<std::optional<bool>> setListening(bool on, std::optional<SessionCard> answered,
                                                          CancelToken token) = 0;
};
