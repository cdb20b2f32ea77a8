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

// The words for a send to the card's thread that ended in `error`. Only failures that prove nothing
// arrived allow a retry: a lost answer or a transport failure Qt cannot classify may have delivered
// the message, so the user is asked to check instead.
SendFailure sendFailureText(std::exception_ptr error, const SessionCard& card);
