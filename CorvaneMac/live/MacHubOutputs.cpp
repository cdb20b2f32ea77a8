// MacHubModel: the speaker, mute and skip controls, their notices and this computer's output
// problems.
#include "live/MacHubModel.h"

#include "hub/HubControlCalls.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* PolishTable = "MacPolish";
constexpr const char* DeliveryTable = "MacTalkDelivery";

QString selectionMismatchText()
{
    return localized("The Mac player doesn’t match the This Mac selection.", DeliveryTable);
}

}  // namespace

QCoro::Task<> MacHubModel::switchSpeaker(QString deviceID)
{
    const std::optional<HubState>& state = m_snapshot.state;
    if (!m_link.reachable || !state || state->speaker == deviceID)
        co_return;
    const Device* device = state->device(deviceID);
    if (!device || device->online != true)
        co_return;
    const QString failure = localized("Couldn’t switch to %1.", PolishTable).arg(state->deviceDisplayName(deviceID));
    PairedOperation<HubState> command = [deviceID](HubClient client, CancelToken token) {
        return HubControlCalls::setSpeaker(client, deviceID, token);
    };
    co_await sendOutputCommand(OutputControl::speaker, deviceID, failure, std::move(command));
}

QCoro::Task<> MacHubModel::setMuted(bool muted)
{
    if (!m_link.reachable || (m_snapshot.state && m_snapshot.state->muted == muted))
        co_return;
    PairedOperation<HubState> command = [muted](HubClient client, CancelToken token) {
        return HubControlCalls::setMuted(client, muted, token);
    };
    co_await sendOutputCommand(OutputControl::mute, std::nullopt, localized("Couldn’t change mute.", PolishTable),
                               std::move(command));
}

QCoro::Task<> MacHubModel::sendOutputCommand(OutputControl control, std::optional<QString> requestedSpeaker,
                                             QString failureText, PairedOperation<HubState> command)
{
    const std::optional<HubClient> current = client();
    if (!current || m_output.changingSpeaker || m_output.skipping)
        co_return;
    setChangingSpeaker(true);
    setRequestedSpeakerID(std::move(requestedSpeaker));
    removeOutputNotice(control);
    const qint64 connection = m_link.connectionID;
    const qint64 ticket = takeStateTicket();
    const QPointer<MacHubModel> guard(this);

    std::optional<HubState> answer;
    std::exception_ptr failure;
    try {
        answer = co_await withPairedClient<HubState>(*current, false, CancelToken(), std::move(command));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || m_link.connectionID != connection)
        co_return;  // the disconnect reset the controls already
    if (answer) {
        acceptState(*answer, ticket);
        endOutputCommand(connection);
        co_return;
    }
    if (isRetryableHubError(failure)) {
        bool readBack = false;
        try {
            co_await refreshState(*current, false);
            readBack = true;
        } catch (...) {
            // Nothing read: the notice says the hub could not be reached.
        }
        if (!guard)
            co_return;
        if (m_link.reachable && m_link.connectionID == connection)
            postOutputNotice(control, confirmFailureText(readBack));
    } else if (m_link.reachable) {
        postOutputNotice(control, failureText);
    }
    endOutputCommand(connection);
}

void MacHubModel::endOutputCommand(qint64 connection)
{
    if (m_link.connectionID != connection)
        return;
    setChangingSpeaker(false);
    setRequestedSpeakerID(std::nullopt);
}

QString MacHubModel::confirmFailureText(bool stateReadBack)
{
    return stateReadBack ? localized("Couldn’t confirm. Showing what the hub reports.", DeliveryTable)
                         : localized("Couldn’t confirm. Couldn’t reach the hub.", DeliveryTable);
}

std::optional<MacHubModel::SkipTarget> MacHubModel::skipTarget() const
{
    const std::optional<HubState>& state = m_snapshot.state;
    if (!m_link.reachable || m_output.skipping || m_output.changingSpeaker || !state || state->muted)
        return std::nullopt;
    const bool localPlaying = m_speech.localPlayback && m_speech.localPlayback->playing;
    if (isMacSpeaker(*state) || localPlaying)
        return localSkipTarget(*state);
    return hubSkipTarget(*state);
}

std::optional<MacHubModel::SkipTarget> MacHubModel::localSkipTarget(const HubState& state) const
{
    const std::optional<MacLocalPlayback> active = activeLocalPlayback(m_speech.localPlayback);
    if (!active || !active->attempt)
        return std::nullopt;
    const MacLocalPlayback::Attempt& attempt = *active->attempt;
    if (attempt.device != active->device || active->root != attempt.root)
        return std::nullopt;  // never falls back to a hub skip: the Mac player is the output
    return SkipTarget{m_link.connectionID, state.speaker, m_speech.selectedMacSpeaker, std::nullopt, std::nullopt,
                      attempt};
}

std::optional<MacHubModel::SkipTarget> MacHubModel::hubSkipTarget(const HubState& state) const
{
    const std::optional<Line>& speaking = m_speech.speaking;
    const std::optional<QString> line =
        speaking && speaking->device == state.speaker ? std::optional(speaking->id) : std::nullopt;
    const std::optional<MacSpeakingLease>& lease = state.speaking;
    if (!lease && !line)
        return std::nullopt;
    if (lease && (lease == m_speech.expiredLease || !isLiveLease(*lease, m_deps.clock->wallSeconds())))
        return std::nullopt;
    return SkipTarget{m_link.connectionID, state.speaker, m_speech.selectedMacSpeaker, lease, line, std::nullopt};
}

std::optional<std::function<void()>> MacHubModel::skipAction()
{
    std::optional<SkipTarget> target = skipTarget();
    if (!target)
        return std::nullopt;
    return [guard = QPointer<MacHubModel>(this), target = std::move(*target)] {
        if (guard)
            guard->startSkip(target);
    };
}

void MacHubModel::startSkip(const SkipTarget& target)
{
    const SkipPress press{m_deps.clock->wallSeconds(), m_deps.clock->continuous()};
    auto body = [guard = QPointer<MacHubModel>(this), target, press](CancelToken token) {
        return skipOf(guard, target, press, token);
    };
    AsyncTask::start("skip", std::move(body), m_tasks.lifetime.child());
}

QCoro::Task<> MacHubModel::skipOf(QPointer<MacHubModel> model, SkipTarget target, SkipPress press, CancelToken token)
{
    if (model)
        co_await model->skip(std::move(target), press, std::move(token));
}

QCoro::Task<> MacHubModel::skip(SkipTarget target, SkipPress press, CancelToken token)
{
    if (m_deps.clock->continuous() - press.continuous >= SkipPressLifetime)
        co_return;
    const std::optional<HubClient> current = client();
    if (!current || skipTarget() != target)
        co_return;  // the playback the user saw is gone
    const MacLocalPlayback::Environment environment = localEnvironment();
    if (target.attempt && !target.attempt->isCurrent(environment)) {
        updateLocalPlayback(MacLocalPlayback::read(target.attempt->home, m_deps.clock->wallSeconds(), environment));
        postOutputNotice(OutputControl::skip,
                         macOutputIssue().value_or(
                             localized("Playback changed before Skip could be sent.", DeliveryTable)));
        co_return;
    }
    setSkipping(true);
    removeOutputNotice(OutputControl::skip);
    co_await sendSkip(std::move(target), press, m_link.connectionID, std::move(token));
}

QCoro::Task<> MacHubModel::sendSkip(SkipTarget target, SkipPress press, qint64 connection, CancelToken token)
{
    const QPointer<MacHubModel> guard(this);
    if (target.attempt) {
        if (!target.attempt->requestSkip(press.wallSeconds, localEnvironment()))
            postOutputNotice(OutputControl::skip, localized("Couldn’t send Skip to the Mac player.", DeliveryTable));
    } else {
        std::exception_ptr failure;
        try {
            PairedOperation<void> call = [](HubClient client, CancelToken cancel) {
                return HubControlCalls::skip(client, cancel);
            };
            co_await withPairedClient<void>(*client(), false, token, std::move(call));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard || m_link.connectionID != connection)
            co_return;
        if (failure && m_link.reachable) {
            postOutputNotice(OutputControl::skip, isRetryableHubError(failure)
                                                      ? localized("Couldn’t confirm the skip.", DeliveryTable)
                                                      : localized("The hub refused to skip.", DeliveryTable));
        }
    }
    Sleeper* sleeper = m_deps.sleeper;
    try {
        co_await sleeper->sleep(Sleeper::Seconds(SkipSettleSeconds), token);
    } catch (...) {
        // An interrupted settle counts as over.
    }
    if (guard && m_link.connectionID == connection)
        setSkipping(false);
}

std::optional<QString> MacHubModel::macOutputIssue() const
{
    const std::optional<HubState>& state = m_snapshot.state;
    if (!m_link.reachable || !state || state->muted || !isMacSpeaker(*state))
        return std::nullopt;
    const std::optional<MacLocalPlayback>& reading = m_speech.localPlayback;
    if (reading && reading->device && *reading->device != state->speaker)
        return selectionMismatchText();
    if (macSpeakerID() != state->speaker)
        return selectionMismatchText();
    const std::optional<MacLocalPlayback> active = activeLocalPlayback(reading);
    if (!active)
        return localized("The selected output couldn’t be verified on this Mac.", DeliveryTable);
    if (!active->playing || active->attempt)
        return std::nullopt;
    return localized("Skip requires a Mac player that identifies the current playback.", DeliveryTable);
}

void MacHubModel::noteListeningReleaseUnconfirmed(const Pairing& pairing)
{
    const std::optional<HubClient> current = client();
    if (current && current->pairing() == pairing && m_link.reachable)
        setListeningReleaseUnconfirmed(true);
}

void MacHubModel::clearListeningRelease()
{
    if (m_output.listeningReleaseUnconfirmed)
        setListeningReleaseUnconfirmed(false);
}

void MacHubModel::settleRequestedSpeaker(const HubState& fresh)
{
    if (m_output.requestedSpeakerID == fresh.speaker)
        setRequestedSpeakerID(std::nullopt);
}

void MacHubModel::dropOutputNoticesFor(const HubState* old, const HubState& fresh)
{
    if (!old || old->speaker != fresh.speaker)
        removeOutputNotice(OutputControl::speaker);
    if (!old || old->muted != fresh.muted)
        removeOutputNotice(OutputControl::mute);
    if (!m_output.skipping)
        removeOutputNotice(OutputControl::skip);
}

void MacHubModel::resetSpeakerControls()
{
    setRequestedSpeakerID(std::nullopt);
    setChangingSpeaker(false);
    setSkipping(false);
}

void MacHubModel::clearOutputNotices()
{
    if (!m_output.notices.isEmpty())
        setOutputNotices({});
}

void MacHubModel::postOutputNotice(OutputControl control, const QString& text)
{
    Q_EMIT outputIssueVersionChanged(++m_output.issueVersion);
    QMap<OutputControl, QString> notices = m_output.notices;
    notices.insert(control, text);
    setOutputNotices(std::move(notices));
}

void MacHubModel::removeOutputNotice(OutputControl control)
{
    if (!m_output.notices.contains(control))
        return;
    QMap<OutputControl, QString> notices = m_output.notices;
    notices.remove(control);
    setOutputNotices(std::move(notices));
}

MacLocalPlayback::Environment MacHubModel::localEnvironment() const
{
    MacLocalPlayback::Environment environment;
    environment.clock = m_deps.clock;
    return environment;
}

void MacHubModel::setRequestedSpeakerID(std::optional<QString> id)
{
    m_output.requestedSpeakerID = std::move(id);
    Q_EMIT requestedSpeakerIDChanged();
}

void MacHubModel::setChangingSpeaker(bool changing)
{
    m_output.changingSpeaker = changing;
    Q_EMIT changingSpeakerChanged(changing);
}

void MacHubModel::setSkipping(bool skipping)
{
    m_output.skipping = skipping;
    Q_EMIT skippingChanged(skipping);
}

void MacHubModel::setOutputNotices(QMap<OutputControl, QString> notices)
{
    m_output.notices = std::move(notices);
    Q_EMIT outputNoticesChanged();
}

void MacHubModel::setListeningReleaseUnconfirmed(bool unconfirmed)
{
    m_output.listeningReleaseUnconfirmed = unconfirmed;
    Q_EMIT listeningReleaseUnconfirmedChanged(unconfirmed);
}
