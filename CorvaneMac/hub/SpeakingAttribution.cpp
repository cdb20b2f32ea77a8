#include "hub/SpeakingAttribution.h"

#include "hub/AgentRuntime.h"
#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/HubState.h"
#include "hub/SessionCard.h"

#include <algorithm>
#include <cmath>

namespace {

bool speakerIsOnline(const HubState& state)
{
    return std::ranges::any_of(state.devices, [&](const Device& device) {
        return device.id == state.speaker && device.online == true;
    });
}

bool leaseIsLive(const std::optional<MacSpeakingLease>& lease, const QDateTime& now)
{
    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    return lease && lease->active && !lease->reason && std::isfinite(lease->until) && lease->until > nowSeconds;
}

bool isCleanIdentifier(const QString& text)
{
    return !text.isEmpty() && sanitizedDisplayText(text) == text;
}

} // namespace

SpeakingAttribution speakingAttribution(const HubState& state, const std::optional<Line>& line,
                                        const QList<SessionCard>& sessions, const QDateTime& now,
                                        bool unambiguous)
{
    if (state.muted || !speakerIsOnline(state) || !leaseIsLive(state.speaking, now))
        return SpeakingAttribution::none();
    const bool lineOnSpeaker = line && line->device == state.speaker;
    if (!unambiguous || !lineOnSpeaker || !state.you || line->origin != state.you)
        return SpeakingAttribution::unknown();

    const std::optional<QString> agent = agentRuntimeDisplayName(line->agent);
    if (!agent || cleanedAndCut(*agent).isEmpty() || !line->threadID)
        return SpeakingAttribution::unknown();

    const auto matches = [&](const SessionCard& card) {
        const std::optional<QString> cardAgent = agentRuntimeDisplayName(card.agent);
        return card.origin == *state.you && card.thread == *line->threadID && isCleanIdentifier(card.origin)
            && isCleanIdentifier(card.thread) && cardAgent
            && cardAgent->compare(*agent, Qt::CaseInsensitive) == 0;
    };
    const auto candidate = std::ranges::find_if(sessions, matches);
    if (candidate == sessions.end() || std::ranges::count_if(sessions, matches) != 1)
        return SpeakingAttribution::unknown();

    const QString title = candidate->displayName();
    if (title.isEmpty())
        return SpeakingAttribution::unknown();
    return SpeakingAttribution::known(cleanedAndCut(*agent), cleanedAndCut(title));
}
