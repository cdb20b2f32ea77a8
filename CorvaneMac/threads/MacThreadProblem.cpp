/*
 * Turns the exception that ended a thread read into a small value, and that value into the
 * localized sentence a banner shows. problemFromError rethrows the stored exception to sort it by
 * type; text() later picks the wording from the kind. Only the failed kind brings its own message,
 * the other kinds have fixed sentences.
 */
#include "threads/MacThreadProblem.h"

#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "live/HubFailureKind.h"
#include "platform/StringTable.h"

QString MacThreadProblem::text() const
{
    switch (kind) {
    case Kind::gone:
        return localized("That session has ended.");
    case Kind::noAnswer:
        return localized("That machine didn't answer.");
    case Kind::unreachable:
        return localized("Can't reach your Corvane.");
    case Kind::unauthorized:
        return localized("This Mac needs pairing again.");
    case Kind::failed:
        break;
    }
    return message ? *message : localized("Couldn't read that thread.");
}

MacThreadProblem problemFromError(std::exception_ptr error)
{
    // The pointer must hold an exception, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        if (hubError.kind() == HubError::Kind::unauthorized)
            return MacThreadProblem::of(MacThreadProblem::Kind::unauthorized);
        if (hubError.kind() != HubError::Kind::http)
            return MacThreadProblem::failed(hubError.localizedDescription());
        if (hubError.status() == 404)
            return MacThreadProblem::of(MacThreadProblem::Kind::gone);
        if (hubError.status() == 504)
            return MacThreadProblem::of(MacThreadProblem::Kind::noAnswer);
        // An empty message is turned into none, so text() falls back to its general sentence
        // instead of showing a blank banner.
        if (hubError.message().isEmpty())
            return MacThreadProblem::failed(std::nullopt);
        return MacThreadProblem::failed(hubError.message());
    } catch (const HubTransportError&) {
        return MacThreadProblem::of(MacThreadProblem::Kind::unreachable);
    } catch (...) {
        return MacThreadProblem::failed(failureDescription(std::current_exception()));
    }
}
