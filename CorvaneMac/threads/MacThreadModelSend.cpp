// MacThreadModel: sending text, steer and restart from the thread, and the pending entries that
// follow each send until the history shows it.
#include "threads/MacThreadModel.h"

#include "hub/HubDeliveryCalls.h"
#include "hub/HubError.h"
#include "hub/HubRecordReads.h"
#include "hub/MacDeliveryKey.h"
#include "hub/Z5Launch.h"
#include "live/MacHubModel.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"
#include "threads/SendFailureText.h"
#include "threads/ThreadMessages.h"
#include "threads/detail/FailureKinds.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Sends text, steer and restart from the thread and keeps a pending entry for each. send() picks
// the route: staged photos first, then the steer or restart action, then plain text. The text and
// action routes add an entry in the Sending state at once, then start a task that calls the hub
// and reports through settlePending under the entry's id. Photo uploads use the same entry
// helpers. retryPending and confirmPending go through resend, which replaces the old entry with a
// new one. Results are matched to the pairing generation the model was born with, so an outcome
// from an earlier pairing changes no entry.
constexpr const char* DeliveryTable = "MacTalkDelivery";
// How long the automatic send of a voice message handed back for review would count down.
constexpr double ReturnedVoiceCooldown = 2.0;

PendingMessage::State failedState(const SendFailure& failure)
{
    return PendingMessage::Failed{failure.title, failure.detail, failure.retry};
}

// Maps the hub's answer to what the entry shows. Queued counts as Sent, just as delivered does.
// Unconfirmed is a failure with retry off, because the message may have arrived and a repeat could
// double it. A command result falls through to the last return, where nothing was sent and a retry
// is allowed.
PendingMessage::State tellState(const MacTellResult& result)
{
    switch (result.kind) {
    case MacTellResult::Kind::delivered:
        return PendingMessage::Sent{localized("Delivered", DeliveryTable)};
    case MacTellResult::Kind::queued:
        return PendingMessage::Sent{localized("Queued", DeliveryTable)};
    case MacTellResult::Kind::unconfirmed:
        return PendingMessage::Failed{localized("Couldn't confirm delivery", DeliveryTable),
                                      localized("Check before sending again."), false};
    case MacTellResult::Kind::command:
        break;
    }
    return PendingMessage::Failed{localized("Couldn't send"), localized("Nothing was sent."), true};
}

}  // namespace

// Photos alone are enough, as the caption may be empty; a draft of nothing but white space is not.
bool MacThreadModel::canSend() const
{
    return canReply() && !m_sendingPhoto
        && (!trimmedWhiteSpaceAndNewlines(m_draft).isEmpty() || !m_stagedPhotos.isEmpty());
}

void MacThreadModel::send()
{
    const QString text = normalisedSendText(m_draft, true);
    if (!canReply())
        return;
    // Tested before the text and the send mode: photos may go without a caption, and they take
    // this route even when steer or restart is selected.
    if (!m_stagedPhotos.isEmpty()) {
        // The draft is the caption; the photo send clears it once the photos are on their way.
        AsyncTask::start("thread photo send", [self = QPointer<MacThreadModel>(this), text](CancelToken) -> QCoro::Task<> {
            if (self)
                co_await self->sendPhotos(text, false, true);
        });
        return;
    }
    if (text.isEmpty())
        return;
    // Cleared before the outcome is known. From here the pending entry holds the text, and a retry
    // sends it from there.
    setDraft(QString());
    if (m_sendMode == SendMode::steer && offersAction(u"steer"_s))
        sendZ5Action(text, false, u"steer"_s);
    else if (m_sendMode == SendMode::restart && offersAction(u"restart"_s))
        sendZ5Action(text, false, u"restart"_s);
    else
        sendText(text, u"text"_s, false);  // a mode the thread no longer offers sends a queued message
}

// The entry is added before the task starts, so the message shows immediately and its seen-before
// count is taken before the hub can answer. The route in via also settles how the text is
// normalised, and resend reads it back from the entry.
void MacThreadModel::sendText(const QString& text, const QString& via, bool confirmed)
{
    const QString normalised = normalisedSendText(text, via == "text"_L1);
    if (normalised.isEmpty() || !canReply())
        return;
    const qint64 id = addPending(normalised, via, seenBeforeCount(normalised));
    std::optional<HubClient> client = m_hub ? m_hub->client() : std::nullopt;
    AsyncTask::start("thread tell", [self = QPointer<MacThreadModel>(this), id, normalised, via, confirmed,
                                     client = std::move(client)](CancelToken) -> QCoro::Task<> {
        if (self)
            co_await self->deliverText(id, normalised, via, confirmed, client);
    });
}

// The action name doubles as the entry's via, which is how resend knows to come back here with the
// same action.
void MacThreadModel::sendZ5Action(const QString& text, bool confirmed, const QString& action)
{
    const QString normalised = normalisedSendText(text, true);
    if (normalised.isEmpty() || !canReply())
        return;
    const qint64 id = addPending(normalised, action, seenBeforeCount(normalised));
    std::optional<HubClient> client = m_hub ? m_hub->client() : std::nullopt;
    AsyncTask::start("thread action send", [self = QPointer<MacThreadModel>(this), id, normalised, action, confirmed,
                                            client = std::move(client)](CancelToken) -> QCoro::Task<> {
        if (self)
            co_await self->deliverZ5Action(id, normalised, action, confirmed, client);
    });
}

// True only while the hub has a client and is still on the pairing this model was created under. A
// model left over from another pairing must not send through the new one.
bool MacThreadModel::canDeliver() const
{
    return m_hub && m_hub->client() && m_hub->pairingGeneration() == m_bornGeneration;
}

// Ids come from a counter that only rises, so a resent message never shares an id with its removed
// entry and a late result cannot settle the wrong one.
qint64 MacThreadModel::addPending(const QString& text, const QString& via, int seenBefore)
{
    PendingMessage entry;
    entry.id = ++m_seq;
    entry.text = text;
    entry.via = via;
    entry.state = PendingMessage::Sending{};
    entry.seenBefore = seenBefore;
    QList<PendingMessage> pending = m_pending;
    pending.append(std::move(entry));
    setPending(std::move(pending));
    return m_seq;
}

// Writes the outcome unless the pairing has changed. An entry that has been removed meanwhile is
// skipped, but a read is still made due.
void MacThreadModel::settlePending(qint64 id, PendingMessage::State state, qint64 generation)
{
    if (!m_hub || m_hub->pairingGeneration() != generation)
        return;
    QList<PendingMessage> pending = m_pending;
    const auto entry = std::find_if(pending.begin(), pending.end(), [id](const PendingMessage& e) { return e.id == id; });
    if (entry != pending.end()) {
        entry->state = std::move(state);
        setPending(std::move(pending));
    }
    makeReadDue();
}

void MacThreadModel::removePending(qint64 id)
{
    QList<PendingMessage> pending = m_pending;
    pending.removeIf([id](const PendingMessage& entry) { return entry.id == id; });
    setPending(std::move(pending));
}

// The hub took the message: the thread now waits for the agent's reply.
void MacThreadModel::noteDelivered()
{
    m_assistantMark = currentAssistantMark();
    m_awaitingReply = true;
}

// Sends one message whose entry already exists and ends in one of three ways: the hub answers with
// a result, asks for confirmation, or the call fails.
QCoro::Task<> MacThreadModel::deliverText(qint64 id, QString text, QString via, bool confirmed,
                                          std::optional<HubClient> client)
{
    if (!client || !canDeliver())
        co_return;  // the entry stays sending: this model's pairing is over
    const qint64 generation = m_bornGeneration;
    const QPointer<MacThreadModel> guard(this);
    const QPointer<MacHubModel> hub = m_hub;
    // A hub whose state has not been read yet counts as giving no receipts.
    const bool receipts = hub->state() && hub->state()->delivery_receipts == true;
    // The key is created once, with the closure, so if the operation is run more than once each
    // run presents the same key.
    PairedOperation<MacTellResult> tell = [card = m_card, text, via, confirmed, receipts,
                                           key = std::make_shared<MacDeliveryKey>()](HubClient paired, CancelToken token) {
        return HubDeliveryCalls::tell(std::move(paired), card, text, std::nullopt, via, confirmed, key, receipts,
                                      std::move(token));
    };
    std::optional<MacTellResult> result;
    std::exception_ptr failure;
    try {
        result = co_await hub->withPairedClient(*client, false, CancelToken(), tell);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    PendingMessage::State state;
    if (result) {
        state = tellState(*result);
        // Taken covers delivered and queued. A queued voice message therefore gets its sound and
        // its time noted, but only a delivered message makes the thread wait for a reply.
        const bool taken = std::holds_alternative<PendingMessage::Sent>(state);
        if (result->kind == MacTellResult::Kind::delivered)
            noteDelivered();
        if (taken && via == "voice"_L1) {
            m_lastVoiceSentAt = m_clock.uptime();
            m_voiceHooks.playSendEarcon(m_hub && m_hub->state() && m_hub->state()->muted);
        }
    } else if (isConfirmationRequired(failure)) {
        // An unconfirmed voice message goes back to review, unless a newer dictation holds the
        // voice draft by now: the entry then waits for confirmation, and the newer draft stays.
        const bool draftIsFree = !m_voice && !m_recorder;
        // A message already sent as confirmed is not returned to review again; it shows as
        // awaiting confirmation in the list instead.
        if (via == "voice"_L1 && !confirmed && draftIsFree) {
            if (m_hub && m_hub->pairingGeneration() == generation)
                restoreVoiceDraft(id, text);
            // Skips settlePending on purpose: restoreVoiceDraft has removed the entry and made the
            // read due itself.
            co_return;
        }
        state = PendingMessage::ConfirmationRequired{};
    } else {
        if (isNotFound(failure))
            setProblem(Problem::of(Problem::Kind::gone));
        state = failedState(sendFailureText(failure, m_card));
    }
    settlePending(id, std::move(state), generation);
}

// Swaps the pending entry for a draft under review. Marking it risky has two effects: sendVoice
// passes confirmed as true when the user sends it by hand, and an automatic send is ruled out. The
// end time stays unset, so no countdown runs although a total is filled in.
void MacThreadModel::restoreVoiceDraft(qint64 id, const QString& text)
{
    removePending(id);
    VoiceDraft draft;
    draft.text = text;
    draft.risky = true;
    draft.tripwireRisky = true;
    draft.cooldownTotal = ReturnedVoiceCooldown;
    setVoice(std::move(draft));
    announceDictationState();
    makeReadDue();
}

// Posts a steer or restart for an entry that already exists. It follows deliverText, but there is
// no result to read: returning without an exception is success.
QCoro::Task<> MacThreadModel::deliverZ5Action(qint64 id, QString text, QString action, bool confirmed,
                                              std::optional<HubClient> client)
{
    if (!client || !canDeliver())
        co_return;
    const qint64 generation = m_bornGeneration;
    const QPointer<MacThreadModel> guard(this);
    const QPointer<MacHubModel> hub = m_hub;
    // Built anew on each call, so a resend from the list reaches the hub as a new action with its
    // own id.
    Z5Action request;
    request.id = QUuid::createUuid();
    request.target = {m_card.origin, m_card.thread};
    request.action = action;
    request.text = text;
    // The action's id names it to the hub, so a repeated request is not acted on twice.
    PairedOperation<void> post = [body = request.requestBody(confirmed),
                                  key = request.id.toString(QUuid::WithoutBraces)](HubClient paired, CancelToken token) {
        return HubRecordReads::postZ5(std::move(paired), u"action"_s, body, std::move(token), key);
    };
    std::exception_ptr failure;
    try {
        co_await hub->withPairedClient(*client, false, CancelToken(), post);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    PendingMessage::State state;
    if (!failure) {
        const bool restarted = action == "restart"_L1;
        state = PendingMessage::Sent{restarted ? localized("Restarted") : localized("Steered")};
        // Shown as running straight away, without waiting for the next read to say so.
        if (restarted)
            setStatus(u"running"_s);
        noteDelivered();
    } else if (isConfirmationRequired(failure)) {
        state = PendingMessage::ConfirmationRequired{};
    } else {
        state = failedState(sendFailureText(failure, m_card));
    }
    settlePending(id, std::move(state), generation);
}

// Acts only on a failure that allows a retry. An unconfirmed delivery, for example, has retry off
// and is left alone.
void MacThreadModel::retryPending(qint64 id)
{
    const auto entry = std::find_if(m_pending.cbegin(), m_pending.cend(), [id](const PendingMessage& e) { return e.id == id; });
    if (entry == m_pending.cend())
        return;
    const auto* failed = std::get_if<PendingMessage::Failed>(&entry->state);
    if (failed && failed->retry)
        resend(*entry, false);
}

void MacThreadModel::confirmPending(qint64 id)
{
    const auto entry = std::find_if(m_pending.cbegin(), m_pending.cend(), [id](const PendingMessage& e) { return e.id == id; });
    // canReply is tested before resend, because resend removes the entry first; a send refused
    // after that would lose the text.
    if (entry == m_pending.cend() || !canReply())
        return;
    if (std::holds_alternative<PendingMessage::ConfirmationRequired>(entry->state))
        resend(*entry, true);
}

// Removes the old entry and sends its content again by the route that made it. The new entry gets
// a new id and goes to the end of the list.
void MacThreadModel::resend(const PendingMessage& found, bool confirmed)
{
    const bool photo = found.via == "photo"_L1;
    // Only one photo upload runs at a time: the entry waits until that one is done.
    if (photo && m_sendingPhoto)
        return;
    const PendingMessage entry = found;  // `found` lives in the list about to change
    removePending(entry.id);
    if (photo) {
        // Taken out rather than copied: deliverPhotos stores the payload again under the new
        // entry's id, so none is left under the old one.
        const std::optional<PendingPhotoPayload> payload =
            m_pendingPhotoPayloads.contains(entry.id) ? std::optional(m_pendingPhotoPayloads.take(entry.id)) : std::nullopt;
        if (!payload)
            return;
        AsyncTask::start("thread photo resend", [self = QPointer<MacThreadModel>(this), payload = *payload,
                                                 confirmed](CancelToken) -> QCoro::Task<> {
            if (self)
                co_await self->deliverPhotos(payload, confirmed);
        });
    } else if (entry.via == "steer"_L1 || entry.via == "restart"_L1) {
        sendZ5Action(entry.text, confirmed, entry.via);
    } else {
        // Plain and voice messages share this path, and via is passed on so a voice message is
        // still treated as one.
        sendText(entry.text, entry.via, confirmed);
    }
}
