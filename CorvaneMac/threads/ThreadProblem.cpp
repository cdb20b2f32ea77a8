/*
 * Translates a caught error into a problem kind, and that kind into the banner's text and the
 * choice to offer a retry. Only the failed kind carries a message; the others have fixed wording.
 */
#include "threads/ThreadProblem.h"

#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "live/HubFailureKind.h"
#include "platform/StringTable.h"

QString problemMessage(const ThreadProblem& problem)
{
    switch (problem.kind) {
    case ThreadProblem::Kind::gone:
        return localized("That session has ended.");
    case ThreadProblem::Kind::noAnswer:
        return localized("That machine didn't answer.");
    case ThreadProblem::Kind::unreachable:
        return localized("Can't reach your Corvane.");
    case ThreadProblem::Kind::unauthorized:
        return localized("This Mac needs pairing again.");
    case ThreadProblem::Kind::failed:
        break;
    }
    return problem.message ? *problem.message : localized("Couldn't read that thread.");
}

bool offersRetry(const ThreadProblem& problem)
{
    return problem.kind != ThreadProblem::Kind::gone && problem.kind != ThreadProblem::Kind::unauthorized;
}

// Rethrows the stored exception so that the catch clauses can sort it by type. `error` must hold
// an exception, since rethrowing a null pointer is undefined.
ThreadProblem problemFromError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        if (hubError.kind() == HubError::Kind::unauthorized)
            return ThreadProblem::of(ThreadProblem::Kind::unauthorized);
        // The status is consulted only for HTTP errors; other kinds are described by the error
        // itself.
        if (hubError.kind() != HubError::Kind::http)
            return ThreadProblem::failed(hubError.localizedDescription());
        if (hubError.status() == 404)
            return ThreadProblem::of(ThreadProblem::Kind::gone);
        if (hubError.status() == 504)
            return ThreadProblem::of(ThreadProblem::Kind::noAnswer);
        // An empty message is passed on as none, because problemMessage() tests only for presence
        // and would otherwise show a blank banner instead of its general text.
        if (hubError.message().isEmpty())
            return ThreadProblem::failed(std::nullopt);
        return ThreadProblem::failed(hubError.message());
    } catch (const HubTransportError&) {
        return ThreadProblem::of(ThreadProblem::Kind::unreachable);
    } catch (...) {
        return ThreadProblem::failed(failureDescription(std::current_exception()));
    }
}
