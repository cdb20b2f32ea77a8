#pragma once

#include "hub/HubError.h"
#include "live/HubFailureKind.h"
#include "platform/CancelToken.h"

#include <exception>

// The hub answered 404: what was asked for does not exist there.
inline bool isNotFound(std::exception_ptr failure)
{
    return hubHttpStatus(failure) == 404;
}

inline bool isCancellation(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The hub wants the send confirmed before it acts on it.
inline bool isConfirmationRequired(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HubError& error) {
        return error.kind() == HubError::Kind::confirmationRequired;
    } catch (...) {
        return false;
    }
}
