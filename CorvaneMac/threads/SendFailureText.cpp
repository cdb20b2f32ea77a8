/*
 * Chooses the title, detail and retry flag shown when sending to a thread fails. The error is
 * rethrown and sorted by type: pairing and HTTP errors go to hubRefusal, a talk refusal supplies
 * its own title, and an exchange cut off midway asks the user to check first. Whatever no handler
 * answers falls through to the final return, the one result that offers a retry.
 */
#include "threads/SendFailureText.h"

#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "hub/MacTalkRefusal.h"
#include "live/HubFailureKind.h"
#include "platform/StringTable.h"

namespace {

QString nothingSent()
{
    return localized("Nothing was sent.");
}

// Leaving out the detail promises that nothing was sent, so a caller that cannot be sure of that
// must pass its own text.
SendFailure refusal(QString title, std::optional<QString> detail = nothingSent())
{
    return {std::move(title), std::move(detail), false};
}

SendFailure hubRefusal(const HubError& error, const QString& name)
{
    if (error.kind() == HubError::Kind::unauthorized)
        return refusal(localized("This Mac needs pairing again"));
    const QString& message = error.message();
    switch (error.status()) {
    case 409:
        return refusal(name + localized(" can't take messages yet"));
    case 404:
        return refusal(name + localized(" is gone"), localized("That session has ended. Nothing was sent."));
    case 400:
        return refusal(localized("Your Corvane refused that message"), message.isEmpty() ? nothingSent() : message);
    default: {
        const QString status = QString::number(qlonglong(error.status()));
        // The two-argument arg() fills both places in one step, so a "%1" inside the hub's message
        // stays as it is. Status 500 with the message "busy" gives "Error 500: busy. Nothing was
        // sent." in the English wording.
        const QString detail = message.isEmpty()
                                   ? localized("Error %1. Nothing was sent.").arg(status)
                                   : localized("Error %1: %2. Nothing was sent.").arg(status, message);
        return refusal(localized("Your Corvane had a problem"), detail);
    }
    }
}

}  // namespace

SendFailure sendFailureText(std::exception_ptr error, const SessionCard& card)
{
    const QString name = card.displayName();
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        // Other kinds leave this handler without returning and end at the retry result below, as
        // do the transport kinds not named further down.
        if (hubError.kind() == HubError::Kind::unauthorized || hubError.kind() == HubError::Kind::http)
            return hubRefusal(hubError, name);
    } catch (const MacTalkRefusal& talkRefusal) {
        return {talkRefusal.localizedDescription(), std::nullopt, false};
    } catch (const HubTransportError& transport) {
        // The request left and its answer never came: it may have reached the hub.
        if (transport.kind() == HubTransportError::Kind::timedOut
            || transport.kind() == HubTransportError::Kind::connectionLost) {
            return refusal(localized("No answer from your Corvane"),
                           localized("It may not have arrived. Check with %1 before sending again.").arg(name));
        }
    } catch (...) {
    }
    return {localized("Couldn't send"), failureDescription(error), true};
}
