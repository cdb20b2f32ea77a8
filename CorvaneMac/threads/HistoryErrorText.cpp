/*
 * Turns a stored exception into one line for the user: it is rethrown and sorted by type, and a
 * hub error is sorted further by its kind and, for HTTP, its status.
 */
#include "threads/HistoryErrorText.h"

#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "live/HubFailureKind.h"
#include "platform/StringTable.h"

namespace {

QString httpErrorText(const HubError& error)
{
    switch (error.status()) {
    case 502:
    case 503:
        return localized("Thread history is temporarily unavailable.");
    case 504:
        return localized("The machine didn't answer the thread history request.");
    case 409:
        return localized("Thread history is unsupported on this machine.");
    default:
        // Any other status shows the hub's own message; a 500 without one gives the general text.
        return error.message().isEmpty() ? localized("Couldn't read threads.") : error.message();
    }
}

}  // namespace

QString historyErrorText(std::exception_ptr error)
{
    // The exception can only be examined by throwing it again, so the pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        if (hubError.kind() == HubError::Kind::unauthorized)
            return localized("This Mac needs pairing again.");
        if (hubError.kind() == HubError::Kind::http)
            return httpErrorText(hubError);
        return hubError.localizedDescription();
    } catch (const HubTransportError&) {
        return localized("Can't reach your Corvane.");
    } catch (...) {
        return failureDescription(std::current_exception());
    }
}
