#pragma once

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
