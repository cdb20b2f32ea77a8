// MacThreadModel: the thread actions: the inbox's pin, settle and snooze, the workspace's actions
// and listen mode, and the answers to approvals, workspace questions and question cards.
#include "threads/MacThreadModel.h"

#include "hub/DisplayText.h"
#include "hub/HubError.h"
#include "hub/HubRecordReads.h"
#include "hub/HubThreadActionCalls.h"
#include "hub/JsonWriter.h"
#include "hub/MacDeliveryKey.h"
#include "hub/Z5Launch.h"
#include "live/MacHubModel.h"
#include "platform/TextHelpers.h"
#include "talk/MacTalkConnection.h"
#include "threads/AttentionCalls.h"
#include "threads/ThreadMessages.h"
#include "threads/detail/Publish.h"

#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The characters (grapheme clusters) a new name keeps.
constexpr qsizetype NameLimit = 256;

// A text as a restart prompt takes it: CR LF made LF, each line cleaned, trimmed.
QString promptText(const QString& text)
{
    return normalisedSendText(text, true);
}

// Origin and thread together name the target. The result is a copy, taken before an action first
// suspends, so a card replaced while the request runs cannot redirect it.
ThreadRef threadOf(const SessionCard& card)
{
    return {card.origin, card.thread};
}

// Every call makes a new id, and postingAction uses that id as the idempotency key. Asking for the
// same action twice therefore makes two actions for the hub, not a repeat of one.
Z5Action z5Action(const SessionCard& card, QString action)
{
    Z5Action made;
    made.id = QUuid::createUuid();
    made.target = {card.origin, card.thread};
    made.action = std::move(action);
    return made;
}

// The request that posts a workspace action, its id as the idempotency key.
std::function<QCoro::Task<>(HubClient, CancelToken)> postingAction(Z5Action action, bool confirmed)
{
    // Body and key are fixed here, when the function is built. Calling the function more than once
    // would post the same body under the same key.
    return [body = action.requestBody(confirmed), key = action.id.toString(QUuid::WithoutBraces)](HubClient client,
                                                                                                CancelToken token) {
        return HubRecordReads::postZ5(std::move(client), u"action"_s, body, std::move(token), key);
    };
}

// The match is exact and case-sensitive: "on" passes, "On" and an empty text do not.
bool isListenMode(const QString& mode)
{
    return mode == "auto"_L1 || mode == "on"_L1 || mode == "off"_L1;
}

}  // namespace

// The actions create this after their checks, so an action refused up front leaves the previous
// notice standing. As a local of the coroutine it lasts until the action returns or throws.
MacThreadModel::BusyAction::BusyAction(MacThreadModel& model) : m_model(&model)
{
    model.setActionBusy(true);
    model.setActionNotice(std::nullopt);
}

MacThreadModel::BusyAction::~BusyAction()
{
    // The model can be destroyed while its action waits for the hub; the QPointer is null by then
    // and there is no flag left to lower.
    if (m_model)
        m_model->setActionBusy(false);
}

void MacThreadModel::setActionBusy(bool busy)
{
    // With two actions overlapping, the second finds the flag already raised and announces
    // nothing. The first to end lowers it, and the end of the other then changes nothing.
    if (m_actionBusy == busy)
        return;
    m_actionBusy = busy;
    Q_EMIT actionBusyChanged(busy);
    Q_EMIT changed();
}

HubClient MacThreadModel::checkCanAct() const
{
    const std::optional<HubClient> client = m_hub ? m_hub->client() : std::nullopt;
    // A missing hub model also leaves client empty, so this test must come first: it keeps the
    // generation from being read through a null pointer.
    if (!client || m_hub->pairingGeneration() != m_bornGeneration)
        throw HubError::unauthorized();
    // The caller gets a copy and keeps acting with the client that passed the check, even if the
    // hub model takes another one meanwhile.
    return *client;
}

bool MacThreadModel::samePairing() const
{
    // Unlike checkCanAct this asks for no client: a request already answered may still be applied
    // when the hub model has lost its client within the same pairing.
    return m_hub && m_hub->pairingGeneration() == m_bornGeneration;
}

QCoro::Task<bool> MacThreadModel::sendActionRequest(HubClient client, ActionRequest request, CancelToken token)
{
    // Callers check the hub model and then come here without suspending, so m_hub is used directly
    // below. After the await this object may be gone, hence the guard is tested before any member.
    // A failed request throws through here, which skips the caller's changes to the model.
    const QPointer<MacThreadModel> guard(this);
    co_await m_hub->withPairedClient<void>(std::move(client), false, std::move(token), std::move(request));
    co_return guard && guard->samePairing();
}

// Inbox actions.

QCoro::Task<> MacThreadModel::setPinned(bool pinned, std::optional<UserConfirmation> confirmation, CancelToken token)
{
    const HubClient client = checkCanAct();
    const BusyAction busy(*this);
    ActionRequest pin = [thread = threadOf(m_card), pinned, confirmed = confirmation.has_value()](HubClient paired,
                                                                                                 CancelToken inner) {
        return HubThreadActionCalls::pin(std::move(paired), thread, pinned, confirmed, std::move(inner));
    };
    // After false the model may no longer exist, so nothing past this return may touch a member.
    if (!co_await sendActionRequest(client, std::move(pin), std::move(token)))
        co_return;
    setIsPinned(pinned);
    // The pin is kept both in its own field and in the card. The card is copied only now, after
    // the await, so that changes a read made to it in the meantime are kept.
    SessionCard card = m_card;
    card.pinned = pinned;
    setCard(std::move(card));
}

QCoro::Task<> MacThreadModel::settle(std::optional<UserConfirmation> confirmation, CancelToken token)
{
    const HubClient client = checkCanAct();
    const BusyAction busy(*this);
    ActionRequest settle = [thread = threadOf(m_card), confirmed = confirmation.has_value()](HubClient paired,
                                                                                            CancelToken inner) {
        return HubThreadActionCalls::settle(std::move(paired), thread, confirmed, std::move(inner));
    };
    if (!co_await sendActionRequest(client, std::move(settle), std::move(token)))
        co_return;
    // Only the flag changes here; the card stays as it is, unlike after pinning.
    publish(*this, m_isSettled, true, &MacThreadModel::isSettledChanged);
}

// No field records a snooze: the thread list shows it once it reads the inbox again.
QCoro::Task<> MacThreadModel::snooze(QDateTime until, std::optional<UserConfirmation> confirmation, CancelToken token)
{
    const HubClient client = checkCanAct();
    const BusyAction busy(*this);
    ActionRequest snooze = [thread = threadOf(m_card), until, confirmed = confirmation.has_value()](HubClient paired,
                                                                                                   CancelToken inner) {
        return HubThreadActionCalls::snooze(std::move(paired), thread, until, confirmed, std::move(inner));
    };
    // The result can be ignored because no member is used after the await.
    co_await sendActionRequest(client, std::move(snooze), std::move(token));
}

// Workspace actions.

QCoro::Task<> MacThreadModel::performAction(QString action, std::optional<QString> text,
                                            std::optional<UserConfirmation> confirmation, CancelToken token)
{
    const HubClient client = checkCanAct();
    const BusyAction busy(*this);
    // Action and text are copied into the request, not moved, because applyActionEffect needs both
    // once the hub has answered.
    Z5Action request = z5Action(m_card, action);
    request.text = text;
    // Confirmed only on the user's word: the hub asks again for anything it wants confirmed.
    // Named: a temporary that owns captures must not stand in the awaiting expression, where
    // this compiler destroys it twice.
    ActionRequest posting = postingAction(std::move(request), confirmation.has_value());
    if (!co_await sendActionRequest(client, std::move(posting), std::move(token)))
        co_return;
    applyActionEffect(action, text);
    // The effect above is this model's own expectation; the next poll replaces it with what the
    // hub reports. This also runs for action names that have no local effect.
    makeReadDue();
}

void MacThreadModel::applyActionEffect(const QString& action, const std::optional<QString>& text)
{
    if (action == "interrupt"_L1) {
        // The reply flag has no signal of its own, so here and for a restart it is set before
        // setStatus announces: a view asking isRunning from that signal then sees both in step.
        m_awaitingReply = false;
        setStatus(u"idle"_s);
    } else if (action == "restart"_L1) {
        // Running until the agent's next reply changes the mark, so the thread is polled closely.
        m_assistantMark = currentAssistantMark();
        m_awaitingReply = true;
        setStatus(u"running"_s);
    } else if (action == "archive"_L1 || action == "unarchive"_L1) {
        const bool archived = action == "archive"_L1;
        setIsArchived(archived);
        SessionCard card = m_card;
        card.archived = archived;
        setCard(std::move(card));
    } else if (action == "rename"_L1) {
        // Trimming comes last because the cut can expose a space. If cleaning leaves the text
        // alone, 255 letters, a space and more letters are cut to 256 characters ending in the
        // space, and trimmed to 255. The hub was sent the text uncut.
        const QString name =
            text ? trimmedWhiteSpaceAndNewlines(graphemePrefix(sanitizedDisplayText(*text), NameLimit)) : QString();
        if (!name.isEmpty()) {
            SessionCard card = m_card;
            card.name = name;
            card.label = name;
            setCard(std::move(card));
        }
        // The rename field closes and empties even when the name was blank and the card kept its
        // old one.
        setShowingRename(false);
        setRenameDraft(QString());
    }
}

std::optional<QString> MacThreadModel::restartPrompt() const
{
    const QString draft = promptText(m_draft);
    if (!draft.isEmpty())
        return draft;
    // Only the last user message counts, even when it is blank.
    for (auto message = m_messages.crbegin(); message != m_messages.crend(); ++message) {
        if (!message->fromUser)
            continue;
        const QString last = promptText(message->text);
        // With the messages "fix the tests" from the user, "done" from the agent and a blank one
        // from the user, the result is none: the search does not go back to "fix the tests".
        return last.isEmpty() ? std::nullopt : std::optional(last);
    }
    return std::nullopt;
}

QCoro::Task<> MacThreadModel::restart(std::optional<QString> text, std::optional<UserConfirmation> confirmation,
                                      CancelToken token)
{
    // The draft is remembered as typed, for comparison after the restart, while its cleaned form
    // tells whether it is the prompt being sent.
    const QString draft = m_draft;
    const QString draftPrompt = promptText(draft);
    std::optional<QString> prompt = text ? std::optional(promptText(*text)) : std::nullopt;
    // A given text that is blank once cleaned counts as no text at all.
    if (!prompt || prompt->isEmpty())
        prompt = restartPrompt();
    if (!prompt)
        throw HubError::badResponse();
    // Both sides are compared in cleaned form, so a draft "run it" with trailing spaces is
    // consumed by the text "run it". A draft that differs from the given text stays, and so does a
    // blank one.
    const bool consumesDraft = !draftPrompt.isEmpty() && draftPrompt == *prompt;
    // If performAction throws, the lines after it are skipped and the draft survives a failed
    // restart.
    const QPointer<MacThreadModel> guard(this);
    QString restartAction = u"restart"_s;
    co_await performAction(std::move(restartAction), std::move(prompt), confirmation, std::move(token));
    // What the user typed while the restart ran is not the prompt that went: it stays.
    if (guard && consumesDraft && m_draft == draft)
        setDraft(QString());
}

QCoro::Task<> MacThreadModel::setListen(QString mode, CancelToken token)
{
    const std::optional<HubClient> client = m_hub ? m_hub->client() : std::nullopt;
    if (!isListenMode(mode) || !client || m_hub->pairingGeneration() != m_bornGeneration)
        throw HubError::badResponse();
    const BusyAction busy(*this);
    JsonWriter body;
    body.put("origin", m_card.origin).put("thread", m_card.thread).put("listen", mode);
    ActionRequest listen = [body = body.object()](HubClient paired, CancelToken inner) {
        return HubRecordReads::postZ5(std::move(paired), u"listen"_s, body, std::move(inner));
    };
    const QPointer<MacThreadModel> guard(this);
    // The token is copied here because the read below needs it too. The result is ignored: only
    // the model's existence matters, as load checks the pairing itself.
    co_await sendActionRequest(*client, std::move(listen), token);
    if (!guard)
        co_return;
    // The listen mode shows in the workspace's detail: read it again now. After a pairing change
    // this reads nothing.
    makeReadDue();
    // A failed read shows in problem and does not throw, so the caller hears only of a failed
    // post. The busy guard lives until this read is over.
    co_await load(std::move(token));
}

// Answers to what the thread waits for.

QCoro::Task<> MacThreadModel::answerApproval(MacApprovalRequest request, bool approve, CancelToken token)
{
    const HubClient client = checkCanAct();
    ActionRequest answering = answerApprovalCall(request.id, approve);
    if (!co_await sendActionRequest(client, std::move(answering), std::move(token)))
        co_return;
    // The list is taken after the await, since a read may have replaced it meanwhile. If the
    // request has already left it, nothing is removed.
    QList<MacApprovalRequest> waiting = m_pendingApprovals;
    waiting.removeIf([&](const MacApprovalRequest& each) { return each.id == request.id; });
    setPendingApprovals(std::move(waiting));
    makeReadDue();
}

QCoro::Task<> MacThreadModel::answerZ5Question(QString requestId, QMap<QString, QStringList> answers,
                                               std::optional<QString> revision,
                                               std::optional<UserConfirmation> confirmation, CancelToken token)
{
    const HubClient client = checkCanAct();
    Z5Action answer = z5Action(m_card, u"answer"_s);
    // Copied, not moved, because the id is needed again below to find the answered request.
    answer.requestId = requestId;
    answer.answers = std::move(answers);
    answer.revision = std::move(revision);
    // A fresh attempt each time, so the hub tells a repeated answer from the same one sent twice.
    answer.attempt = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    ActionRequest posting = postingAction(std::move(answer), confirmation.has_value());
    if (!co_await sendActionRequest(client, std::move(posting), std::move(token)))
        co_return;
    QList<Z5Questions::Request> waiting = m_z5Questions;
    waiting.removeIf([&](const Z5Questions::Request& each) { return each.requestId == requestId; });
    setZ5Questions(std::move(waiting));
    makeReadDue();
}

QCoro::Task<std::optional<HeldCardAnswer>> MacThreadModel::holdAskAnswer(MacAttentionAsk ask, qsizetype optionIndex,
                                                                         CancelToken token)
{
    const std::optional<HubClient> client = m_hub ? m_hub->client() : std::nullopt;
    // These checks answer none where the other actions throw. With three options the indexes 0 to
    // 2 pass, while -1 and 3 are refused.
    if (!client || m_hub->pairingGeneration() != m_bornGeneration || !isValidCardID(ask.id) || optionIndex < 0
        || optionIndex >= ask.options.size())
        co_return std::nullopt;
    // Taken before the await, so the card is compared with the thread the user was looking at, and
    // no member is needed once the reply is there.
    const ThreadRef thread = threadOf(m_card);
    try {
        PairedOperation<QByteArray> reading = cardCall(ask.id);
        const QByteArray detail =
            co_await m_hub->withPairedClient<QByteArray>(*client, false, std::move(token), std::move(reading));
        // The answer carries the pairing of the client that read the card; sendHeldAnswer compares
        // it with the pairing in force when the user confirms.
        HeldCardAnswer held = HeldCardAnswer::fromDetail(detail, ask.id, optionIndex, client->pairing());
        if (held.origin == thread.origin && held.thread == thread.thread)
            co_return held;
    } catch (...) {
        // Whatever failed, there is no answer to hold.
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MacThreadModel::sendHeldAnswer(HeldCardAnswer answer, CancelToken token)
{
    const HubClient client = checkCanAct();
    // An answer chosen under another pairing, even one to the same address, never goes.
    if (!(answer.pairing == client.pairing()))
        throw HubError::unauthorized();
    // A hub model without a state yet counts as one without delivery receipts.
    const bool receipts = m_hub->state() && m_hub->state()->delivery_receipts == true;
    // Kept apart because the answer itself is moved into the call below.
    const QString cardID = answer.id;
    MacTalkConnection connection(*m_hub, client);
    const QPointer<MacThreadModel> guard(this);
    // The key is fetched in its own statement, before the answer is moved: as arguments of one
    // call the two could be evaluated in either order, and keyFor might see an emptied answer.
    std::shared_ptr<MacDeliveryKey> key = m_heldAnswerKeys.keyFor(answer, m_clock.wallTime());
    const MacCardAnswerResult result =
        co_await connection.answerCard(std::move(answer), std::move(key), receipts, std::move(token));
    if (guard && guard->samePairing()) {
        // The ask leaves whatever the result was, and the due read then shows the hub's view.
        // Comparing ids spares another ask that took its place during the await.
        if (m_pendingAsk && m_pendingAsk->id == cardID)
            setPendingAsk(std::nullopt);
        makeReadDue();
    }
    // False means only that arrival was not proved, not that the answer was lost.
    co_return result == MacCardAnswerResult::answered;
}
