// MacHubModel: the speaking line, the speaking lease, the recent lines and this computer as an
// output (its device on the hub and its local speaker agent).
#include "live/MacHubModel.h"

#include "hub/SpeakingAttribution.h"
#include "live/RecentLines.h"
#include "live/SessionLookup.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"
#include "platform/UserDefaults.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The hub's names for a desktop like this one; "linux" is how this build reports itself.
bool isThisComputersPlatform(const std::optional<QString>& platform)
{
    static const QStringList names{u"macos"_s, u"darwin"_s, u"mac"_s, u"osx"_s, u"linux"_s};
    return names.contains(platform.value_or(QString()).toLower());
}

}  // namespace

// Takes in one line event: records it, asks for an unknown session, and shows it as speaking for
// the hold time of its text. Recording and the session check come before the speaker tests, so a
// muted hub still fills the recent list.
void MacHubModel::applyLine(const Line& line)
{
    const QString key = RecentLines::key(line);
    for (const Line& known : m_speech.recent) {
        if (RecentLines::key(known) != key)
            continue;
        if (known.id == line.id)
            return;  // the same event again
        // The first entry with the same key decides. An equal key with a different id is not a
        // repeat and goes on through the steps below.
        break;
    }
    if (!line.text.isEmpty())
        setRecent(RecentLines::withLine(m_speech.recent, line));
    if (line.threadID && !sessionCard(line.origin, line.threadID, mergedSessions()))
        requestQuickSessionsRefresh();

    const std::optional<HubState>& state = m_snapshot.state;
    // Nothing is shown as speaking without a state, while muted, for a device other than the
    // current speaker, or without text. A line that names no device passes.
    if (!state || state->muted || (line.device && *line.device != state->speaker) || line.text.isEmpty())
        return;
    // A reference to the stored line, so what depends on it must be settled before clearSpeech
    // empties it. Ambiguity is sticky: with thread A shown, a line from B sets it, and a second B
    // line keeps it until the speech is cleared with no successor.
    const std::optional<Line>& current = m_speech.speaking;
    const bool ambiguous = current && (m_speech.ambiguous || current->origin != line.origin ||
                                       current->threadID != line.threadID);
    const bool sameItem = current && RecentLines::key(*current) == key;
    const std::optional<QString> keptVoice = m_speech.attributedVoice;
    clearSpeech();
    m_speech.ambiguous = ambiguous;
    // A repeat of the item being spoken keeps its voice even if the catalog has changed meanwhile;
    // a different item is looked up afresh.
    m_speech.attributedVoice = sameItem ? keptVoice : attributedVoice(line);
    setSpeaking(line);

    const double hold = RecentLines::holdSeconds(line.text);
    auto body = [guard = QPointer<MacHubModel>(this), hold](CancelToken token) {
        return runAfter(guard, hold, token, [](MacHubModel& model) { model.clearSpeech(); });
    };
    m_speech.holdTimer = AsyncTask::start("speaking line hold", std::move(body), m_tasks.lifetime.child());
}

// Names a voice for a line from the state's own origin whose agent has an installed voice in the
// catalog. In other cases it gives nullopt, and voiceDisplayName shows the general name.
std::optional<QString> MacHubModel::attributedVoice(const Line& line) const
{
    const std::optional<HubState>& state = m_snapshot.state;
    const std::optional<MacVoiceCatalog>& catalog = m_voice.catalog;
    if (!state || !state->you || line.origin != state->you || !line.agent || !catalog || catalog->byAgent.isEmpty())
        return std::nullopt;
    const auto voice = catalog->byAgent.constFind(*line.agent);
    if (voice == catalog->byAgent.cend() || !catalog->isInstalled(*voice))
        return std::nullopt;
    return catalog->voiceName(*voice);
}

// Runs the action after a delay, unless the token was cancelled or the model is gone by then. The
// pointer is a parameter, so it lives in the coroutine's frame and not in the lambda that started
// it.
QCoro::Task<> MacHubModel::runAfter(QPointer<MacHubModel> model, double seconds, CancelToken token,
                                    std::function<void(MacHubModel&)> action)
{
    if (!model)
        co_return;
    Sleeper* sleeper = model->m_deps.sleeper;
    try {
        co_await sleeper->sleep(Sleeper::Seconds(seconds), token);
    } catch (...) {
        // Only a cancellation matters, and the token tells of it: a replaced timer does nothing.
    }
    if (!token.isCancelled() && model)
        action(*model);
}

bool MacHubModel::isLiveLease(const MacSpeakingLease& lease, double now)
{
    // A lease with a reason, an infinite or NaN end, or an end at or before now is not live. At
    // 100, an end of 100 is over and 100.5 is live.
    return lease.active && !lease.reason && std::isfinite(lease.until) && lease.until > now;
}

// The pending hold timer is cancelled first, so an old timer can't wipe a line shown later.
// speakingChanged is emitted just when a line was there.
void MacHubModel::clearSpeech()
{
    if (m_speech.holdTimer)
        m_speech.holdTimer->cancel();
    m_speech.holdTimer.reset();
    m_speech.ambiguous = false;
    m_speech.attributedVoice.reset();
    if (m_speech.speaking)
        setSpeaking(std::nullopt);
}

// Arms a timer that marks the fresh lease as expired if no different lease arrives by its end. An
// unchanged lease returns early and leaves the running timer alone, so polls don't prolong it.
void MacHubModel::applyLeaseChange(const HubState* old, const HubState& fresh)
{
    const std::optional<MacSpeakingLease> oldLease = old ? old->speaking : std::nullopt;
    if (oldLease == fresh.speaking)
        return;
    if (m_speech.clearLease)
        m_speech.clearLease->cancel();
    if (m_speech.expiredLease)
        setExpiredLease(std::nullopt);
    const double now = m_deps.clock->wallSeconds();
    if (!fresh.speaking || !isLiveLease(*fresh.speaking, now))
        return;
    const MacSpeakingLease lease = *fresh.speaking;
    // The wait is the lease's remaining time, held between 0 and LeaseTimeoutSeconds: an end of
    // 130 at a clock of 100 waits 30 seconds or the limit, whichever is shorter.
    const double delay = std::min(std::max(lease.until - now, 0.0), LeaseTimeoutSeconds);
    auto body = [guard = QPointer<MacHubModel>(this), lease, delay](CancelToken token) {
        return runAfter(guard, delay, token, [lease](MacHubModel& model) { model.setExpiredLease(lease); });
    };
    m_speech.clearLease = AsyncTask::start("speaking lease", std::move(body), m_tasks.lifetime.child());
}

void MacHubModel::dropSpeakingLease()
{
    if (m_speech.clearLease)
        m_speech.clearLease->cancel();
    setExpiredLease(std::nullopt);
}

void MacHubModel::mergeRecent(const QList<Line>& lines)
{
    QList<Line> merged = RecentLines::merged(m_speech.recent, lines);
    if (merged != m_speech.recent)
        setRecent(std::move(merged));
}

void MacHubModel::clearRecentLines()
{
    // The remembered completion points at a line by its id, so it goes together with the lines.
    m_speech.lastLocalCompletion.reset();
    setRecent({});
}

// nullopt means there is nobody to show, while an empty SpeakingDevice means someone is speaking
// who can't be named. Active local playback takes precedence and gives nullopt.
std::optional<MacHubModel::SpeakingDevice> MacHubModel::speakingDevice() const
{
    if (activeLocalPlayback(m_speech.localPlayback))
        return std::nullopt;
    const std::optional<HubState>& state = m_snapshot.state;
    if (!m_link.reachable || !state)
        return std::nullopt;
    // A lease that has run out here but is still reported by the hub counts as silence.
    if (state->speaking && state->speaking == m_speech.expiredLease)
        return std::nullopt;
    const SpeakingAttribution attribution = speakingAttribution(*state, m_speech.speaking, m_snapshot.sessions,
                                                                m_deps.clock->wallTime(), !m_speech.ambiguous);
    switch (attribution.form) {
    case SpeakingAttribution::Form::none:
        return std::nullopt;
    case SpeakingAttribution::Form::unknown:
        return SpeakingDevice{};
    case SpeakingAttribution::Form::known:
        return SpeakingDevice{attribution.agent, attribution.title};
    }
    return std::nullopt;
}

// Remembers the last finished line along with its speaker and root, so localCompletedLine can
// still answer when a later reading of the same root yields none.
void MacHubModel::updateLocalPlayback(const std::optional<MacLocalPlayback>& reading)
{
    const std::optional<HubState>& state = m_snapshot.state;
    if (state) {
        if (const std::optional<MacLocalPlayback> active = activeLocalPlayback(reading)) {
            const std::optional<Line> finished =
                MacLocalPlayback::lastDrainedLine(*active, m_speech.recent, state->speaker);
            if (finished)
                m_speech.lastLocalCompletion = LocalCompletion{state->speaker, active->root, finished->id};
        }
    }
    if (reading != m_speech.localPlayback)
        setLocalPlayback(reading);
}

std::optional<Line> MacHubModel::localCompletedLine() const
{
    const std::optional<HubState>& state = m_snapshot.state;
    if (!state)
        return std::nullopt;
    const std::optional<MacLocalPlayback> active = activeLocalPlayback(m_speech.localPlayback);
    if (!active)
        return std::nullopt;
    if (std::optional<Line> finished = MacLocalPlayback::lastDrainedLine(*active, m_speech.recent, state->speaker))
        return finished;
    const std::optional<LocalCompletion>& last = m_speech.lastLocalCompletion;
    // The remembered completion counts while the speaker and the playback root are the ones it was
    // recorded with.
    if (!last || last->device != state->speaker || last->root != active->root)
        return std::nullopt;
    for (const Line& line : m_speech.recent) {
        if (line.id == last->line && line.device == last->device)
            return line;
    }
    return std::nullopt;
}

std::optional<QString> MacHubModel::macSpeakerID() const
{
    const std::optional<HubState>& state = m_snapshot.state;
    if (!state)
        return std::nullopt;
    // An explicit choice goes before the hub's speaker. If the chosen device is unknown or no
    // computer, the result is nullopt, with no fallback to the speaker.
    const QString candidate = m_speech.selectedMacSpeaker.value_or(state->speaker);
    const Device* device = state->device(candidate);
    if (!device || !isComputerDevice(*device))
        return std::nullopt;
    return candidate;
}

// A reading counts while the hub is reachable and its current speaker is the device macSpeakerID
// gives. A reading that names no device is accepted.
std::optional<MacLocalPlayback> MacHubModel::activeLocalPlayback(const std::optional<MacLocalPlayback>& reading) const
{
    const std::optional<HubState>& state = m_snapshot.state;
    if (!m_link.reachable || !state || !reading)
        return std::nullopt;
    if (macSpeakerID() != state->speaker)
        return std::nullopt;
    if (reading->device && *reading->device != state->speaker)
        return std::nullopt;
    return reading;
}

bool MacHubModel::isComputerDevice(const Device& device)
{
    return device.transport != u"app"_s && isThisComputersPlatform(device.platform);
}

// One of three signs is enough: the explicit choice, a local reading that names the speaker, or
// the state's own id being the speaker on a computer device.
bool MacHubModel::isMacSpeaker(const HubState& state) const
{
    if (m_speech.selectedMacSpeaker == state.speaker)
        return true;
    if (m_speech.localPlayback && m_speech.localPlayback->device == state.speaker)
        return true;
    const Device* device = state.device(state.speaker);
    return device && state.you == state.speaker && isComputerDevice(*device);
}

// Choosing, restoring and forgetting all pass through here, so the member, the signal and the
// stored default stay in step.
void MacHubModel::setSelectedMacSpeaker(std::optional<QString> deviceID)
{
    m_speech.selectedMacSpeaker = std::move(deviceID);
    Q_EMIT selectedMacSpeakerChanged();
    persistSelectedMacSpeaker();
}

void MacHubModel::persistSelectedMacSpeaker()
{
    if (m_speech.selectedMacSpeaker)
        m_deps.defaults->setString(SpeakerKey, *m_speech.selectedMacSpeaker);
    else
        m_deps.defaults->remove(SpeakerKey);
}

void MacHubModel::restoreSelectedMacSpeaker()
{
    const StoredValue<QString> stored = m_deps.defaults->stringValue(SpeakerKey);
    // A missing or unusable stored value becomes nullopt, and the setter then removes the key.
    setSelectedMacSpeaker(stored.isValid() ? std::optional(stored.value()) : std::nullopt);
}

void MacHubModel::forgetSelectedMacSpeaker()
{
    setSelectedMacSpeaker(std::nullopt);
}

QList<SessionCard> MacHubModel::mergedSessions(const QList<SessionCard>& extra) const
{
    return SessionLookup::merged(m_snapshot.sessions, extra);
}

std::optional<SessionCard> MacHubModel::sessionCard(const std::optional<QString>& origin,
                                                    const std::optional<QString>& thread,
                                                    const QList<SessionCard>& cards) const
{
    return SessionLookup::card(origin, thread, cards, m_snapshot.state ? m_snapshot.state->you : std::nullopt);
}

void MacHubModel::setRecent(QList<Line> lines)
{
    m_speech.recent = std::move(lines);
    Q_EMIT recentChanged();
}

void MacHubModel::setSpeaking(std::optional<Line> line)
{
    m_speech.speaking = std::move(line);
    Q_EMIT speakingChanged();
}

void MacHubModel::setExpiredLease(std::optional<MacSpeakingLease> lease)
{
    m_speech.expiredLease = std::move(lease);
    Q_EMIT expiredLeaseChanged();
}

void MacHubModel::setLocalPlayback(std::optional<MacLocalPlayback> reading)
{
    m_speech.localPlayback = std::move(reading);
    Q_EMIT localPlaybackChanged();
}
