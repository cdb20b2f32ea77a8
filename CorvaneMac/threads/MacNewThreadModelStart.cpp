/*
 * Sends the form as a new thread and turns the outcome into a card, a problem or a confirmation
 * request. start() copies the form, marks the model busy and awaits the hub; a reply goes to
 * finishStart() and an exception to failStart(). Both clear busy on each path where the model
 * still exists, whether or not the result is applied. Both check the pairing generation taken
 * before the send, so an outcome from an earlier pairing changes nothing but the busy flag.
 */
#include "threads/MacNewThreadModel.h"

#include "hub/HubError.h"
#include "hub/HubThreadCalls.h"
#include "hub/MacDeliveryKey.h"
#include "live/HubFailureKind.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "threads/NewThreadStartBody.h"

#include <memory>

namespace {

constexpr const char* DeliveryTable = "MacTalkDelivery";

// Whether the hub keeps receipts, so that a lost start reply can be looked up by its key.
bool keepsReceipts(const MacHubModel& hub)
{
    // A hub state not yet known, or one without the field, counts as no receipts.
    return hub.state() && hub.state()->delivery_receipts.value_or(false);
}

// Rethrows to learn the exception's type. Anything but a MacStartError gives no kind, which sends
// failStart() to the general problem text.
std::optional<MacStartError::Kind> startRefusal(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MacStartError& error) {
        return error.kind();
    } catch (...) {
        return std::nullopt;
    }
}

bool isOwnMachine(const MacHubModel* hub, const QString& machine)
{
    // False while the hub state is unknown, so a 403 is then reported as the cross-machine limit.
    return hub && hub->state() && hub->state()->you == machine;
}

}  // namespace

QCoro::Task<std::optional<SessionCard>> MacNewThreadModel::start(bool confirmed, CancelToken token)
{
    const QPointer<MacHubModel> hub = m_hub;
    const std::optional<HubClient> client = hub ? hub->client() : std::nullopt;
    const CatalogAgent* agent = chosenAgent();
    // A found agent implies a catalog, which makes the dereference of m_catalog below valid.
    if (!client || !m_machine || !m_project || !agent || !m_model || !canStart())
        co_return std::nullopt;
    const qint64 generation = hub->pairingGeneration();
    // The origin and body are fixed before the await, so edits made while the request runs change
    // neither what is sent nor the origin the reply is checked against.
    const QString origin = *m_machine;
    const QJsonObject body = newThreadStartBody(origin, *m_project, *agent, *m_model, m_message, *m_catalog, confirmed);
    // Set before the first suspension, so a second start() fails canStart() until this one has
    // finished.
    setBusy(true);
    setProblem(std::nullopt);
    setNeedsConfirmation(false);
    // Every start, a confirmed one too, is a delivery of its own.
    const auto key = std::make_shared<MacDeliveryKey>();
    const bool receipts = keepsReceipts(*hub);
    const QPointer<MacNewThreadModel> guard(this);
    // Named: a capturing temporary in the awaiting expression is mishandled by the compiler.
    PairedOperation<MacStartedThread> send = [body, key, receipts](HubClient paired, CancelToken inner) {
        return HubThreadCalls::startThread(std::move(paired), body, key, receipts, std::move(inner));
    };
    std::optional<MacStartedThread> started;
    std::exception_ptr failure;
    try {
        started = co_await hub->withPairedClient<MacStartedThread>(*client, false, token, std::move(send));
    } catch (...) {
        // The exception is kept for later because co_await is not allowed inside a catch handler,
        // and failStart() has to be awaited.
        failure = std::current_exception();
    }
    if (!guard)
        co_return std::nullopt;
    if (started)
        co_return co_await finishStart(std::move(*started), origin, generation, token);
    co_await failStart(failure, origin, generation, token);
    co_return std::nullopt;
}

QCoro::Task<std::optional<SessionCard>> MacNewThreadModel::finishStart(MacStartedThread started, QString origin,
                                                                       qint64 generation, CancelToken token)
{
    const QPointer<MacNewThreadModel> guard(this);
    std::optional<SessionCard> card;
    // Takes no early return, so that busy is still reset at the end.
    if (!isCurrent(generation) || token.isCancelled()) {
        // Dropped: the pairing changed, or the caller left.
    } else if (started.origin != origin) {
        setProblem(localized("Your Corvane started it somewhere unexpected.", DeliveryTable));
    } else if (started.session
               && (started.session->origin != started.origin || started.session->thread != started.thread)) {
        setProblem(localized("Your Corvane sent an unexpected thread back.", DeliveryTable));
    } else {
        // An unforced refresh returns at once while one runs; its list is used then. Whatever it
        // meets, the list it leaves is the one to look in.
        try {
            co_await m_hub->refresh(false, token);
        } catch (...) {
        }
        if (!guard)
            co_return std::nullopt;
        // Checked again because the pairing or the token may have changed during the refresh.
        if (isCurrent(generation) && !token.isCancelled()) {
            card = startedCard(started);
            // Empty only when the thread is not in the list and the reply carried no card either.
            // The thread does exist by now, so the text points to the list instead of reporting a
            // failed start.
            if (!card)
                setProblem(
                    localized("The thread started, but it isn't in the list yet. Check Threads.", DeliveryTable));
        }
    }
    setBusy(false);
    co_return card;
}

std::optional<SessionCard> MacNewThreadModel::startedCard(const MacStartedThread& started) const
{
    // Uses m_hub without a check: call it only right after isCurrent() was true. The listed card
    // wins over the one in the reply, and both origin and thread must match.
    for (const SessionCard& listed : m_hub->sessions()) {
        if (listed.origin == started.origin && listed.thread == started.thread)
            return listed;
    }
    return started.session;
}

QCoro::Task<> MacNewThreadModel::failStart(std::exception_ptr failure, QString origin, qint64 generation,
                                           CancelToken token)
{
    const QPointer<MacNewThreadModel> guard(this);
    if (isCurrent(generation) && !token.isCancelled()) {
        const std::optional<MacStartError::Kind> refusal = startRefusal(failure);
        // Not shown as a problem: the form stays as it is, and the user's consent leads to a new
        // start() with confirmed set.
        if (refusal == MacStartError::Kind::confirmationRequired) {
            setNeedsConfirmation(true);
        } else if (refusal == MacStartError::Kind::staleCatalog) {
            // Published before the reload, which replaces this text only if it fails itself. Busy
            // stays set meanwhile, so nothing can be started from the outdated catalog.
            setProblem(MacStartError(*refusal).localizedDescription());
            // The reload keeps the choices the new catalog still offers.
            co_await loadCatalog(origin, token);
            if (!guard)
                co_return;
        } else {
            setProblem(problemText(failure));
        }
    }
    setBusy(false);
}

QString MacNewThreadModel::problemText(std::exception_ptr error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        const bool isHttp = hubError.kind() == HubError::Kind::http;
        // A refusal aimed at another machine than this Mac's own is the hub's cross-machine limit.
        if (isHttp && hubError.status() == 403 && m_machine && !isOwnMachine(m_hub, *m_machine))
            return *crossMachineRefusalMessage(hubError);
        if (hubError.kind() == HubError::Kind::unauthorized)
            return localized("This Mac needs pairing again.");
        if (isHttp)
            return hubError.message().isEmpty() ? localized("Hub error %1").arg(hubError.status()) : hubError.message();
        return hubError.localizedDescription();
    } catch (...) {
        return failureDescription(std::current_exception());
    }
}
