#pragma once

#include "hub/SessionCard.h"

#include <QString>

#include <exception>
#include <optional>

// How a failed send from a thread is put to the user, and whether sending it again may help.
struct SendFailure {
    QString title;
    std::optional<QString> detail;
    bool retry = false;

    bool operator==(const SendFailure&) const = default;
};

// The words for a send to the card's thread that ended in `error`. Refusals the hub answered
// allow no retry; a time-out or a lost connection may have delivered the message, so the user is
// asked to check instead; any other failure may be sent again.
SendFailure sendFailureText(std::exception_ptr error, const SessionCard& card);
