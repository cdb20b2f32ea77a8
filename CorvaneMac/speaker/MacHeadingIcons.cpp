/*
 * Works out the icons and tooltip of the heading from several sources that may each be incomplete.
 * First a subject is gathered: metadata, line and the one session card that fits them. Agent and
 * device texts are then picked from it by precedence, the device text is matched against the hub's
 * devices and the caller's machines, and the results feed the brand, the kind and the tooltip.
 * Blank texts count as missing on the way, so a later source can step in.
 */
#include "speaker/MacHeadingIcons.h"

#include "hub/AgentRuntime.h"
#include "hub/CleanedText.h"
#include "live/MacHubModel.h"
#include "live/SessionLookup.h"
#include "platform/TextHelpers.h"
#include "speaker/MacStripStatus.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The first text that has content once trimmed.
std::optional<QString> firstTrimmed(std::initializer_list<std::optional<QString>> texts)
{
    for (const std::optional<QString>& text : texts) {
        if (std::optional<QString> trimmed = trimmedNonEmpty(text))
            return trimmed;
    }
    return std::nullopt;
}

// The parts, each kept only when no earlier kept part equals it ignoring case, joined with " · ".
QString distinctParts(std::initializer_list<std::optional<QString>> parts)
{
    QStringList kept;
    for (const std::optional<QString>& part : parts) {
        if (part && !kept.contains(*part, Qt::CaseInsensitive))
            kept.append(*part);
    }
    return kept.join(u" · "_s);
}

// What the heading is about, from the meter's metadata, the status's line and the thread's card.
struct Subject {
    std::optional<MacMeterMetadata> metadata;
    // Metadata can be present without content; then it does not choose the card, though its fields
    // are still asked first.
    bool metadataHasContent = false;
    std::optional<Line> line;
    std::optional<SessionCard> card;

    std::optional<QString> fromMetadata(std::optional<QString> MacMeterMetadata::*field) const
    {
        return metadata ? (*metadata).*field : std::nullopt;
    }
    std::optional<QString> fromLine(std::optional<QString> Line::*field) const
    {
        return line ? (*line).*field : std::nullopt;
    }
    std::optional<QString> cardAgent() const { return card ? card->agent : std::nullopt; }
    std::optional<QString> cardOrigin() const { return card ? std::optional(card->origin) : std::nullopt; }
};

Subject subjectOf(const MacStripStatus& status, const MacHubModel& hub, const QList<SessionCard>& cards)
{
    Subject subject{status.meterMetadata, status.meterMetadata && status.meterMetadata->hasContent(), status.line, {}};
    // The branches exclude each other: when the metadata has content but no card fits it, the line
    // is not tried for one, so the card cannot belong to another thread than the metadata.
    if (subject.metadataHasContent)
        subject.card = hub.sessionCard(subject.metadata->origin, subject.metadata->thread, cards);
    else if (subject.line)
        subject.card = hub.sessionCard(subject.line->origin, subject.line->threadID, cards);
    else
        subject.card = sessionForRecentLine(hub.recent(), hub.sessions());
    return subject;
}

std::optional<QString> agentText(const Subject& subject)
{
    // A card found through the metadata outranks the line, which may be about another thread. A
    // card found through the line or the recent lines comes after the line's own agent, as the
    // last entry.
    const std::optional<QString> cardFirst = subject.metadataHasContent ? subject.cardAgent() : std::nullopt;
    return firstTrimmed({subject.fromMetadata(&MacMeterMetadata::agent), cardFirst, subject.fromLine(&Line::agent),
                         subject.cardAgent()});
}

std::optional<QString> deviceText(const Subject& subject, const std::optional<HubState>& state)
{
    // The same precedence as for the agent, with the line's device after its origin and the
    // selected speaker as the last resort, so an idle heading can still show a machine.
    const std::optional<QString> cardFirst = subject.metadataHasContent ? subject.cardOrigin() : std::nullopt;
    return firstTrimmed({subject.fromMetadata(&MacMeterMetadata::origin), cardFirst, subject.fromLine(&Line::origin),
                         subject.fromLine(&Line::device), subject.cardOrigin(),
                         state ? std::optional(state->speaker) : std::nullopt});
}

// The name of the machine for the tooltip.
std::optional<QString> machinePart(const Device* device, const std::optional<QString>& label,
                                   const std::optional<QString>& deviceID, const std::optional<HubState>& state)
{
    // A known device settles the name even if that name is blank; the label and the bare ID serve
    // only when no device matched.
    if (device)
        return trimmedNonEmpty(device->displayName(state->devices));
    if (label)
        return label;
    if (!deviceID)
        return std::nullopt;
    return trimmedNonEmpty(state ? state->deviceDisplayName(*deviceID) : cleanedAndCut(*deviceID));
}

}  // namespace

MacHeadingIcons MacHeadingIcons::make(const MacStripStatus& status, const MacHubModel& hub,
                                      const QList<SessionCard>& extraCards, const QList<MachineInfo>& machines,
                                      const std::optional<QList<SessionCard>>& sessions)
{
    const Subject subject = subjectOf(status, hub, sessions ? *sessions : hub.mergedSessions(extraCards));
    const std::optional<HubState>& state = hub.state();
    const std::optional<QString> agent = agentText(subject);
    const std::optional<QString> model = subject.card ? trimmedNonEmpty(subject.card->model) : std::nullopt;

    const std::optional<QString> deviceID = deviceText(subject, state);
    const Device* device = nullptr;
    const MachineInfo* machine = nullptr;
    if (deviceID) {
        // The ID must match exactly, and the first match wins. Both pointers refer into lists
        // owned elsewhere, so they must not outlive this call. Without a hub state only the
        // machine can be found.
        if (state) {
            const auto found = std::ranges::find(state->devices, *deviceID, &Device::id);
            device = found == state->devices.end() ? nullptr : &*found;
        }
        const auto found = std::ranges::find(machines, *deviceID, &MachineInfo::origin);
        machine = found == machines.end() ? nullptr : &*found;
    }
    // The caller's machine list names the machine before the card does.
    std::optional<QString> label = machine ? trimmedNonEmpty(machine->name) : std::nullopt;
    if (!label && subject.card)
        label = trimmedNonEmpty(subject.card->machine);

    MacHeadingIcons icons;
    icons.modelBrand = ::modelBrand(agent, model);
    icons.deviceKind = ::deviceKind(device, {deviceID, label, machine ? machine->platform : std::nullopt,
                                           machine ? machine->form : std::nullopt});
    std::optional<QString> agentPart = trimmedNonEmpty(agentRuntimeLabel(agent));
    std::optional<QString> voicePart = trimmedNonEmpty(hub.agentVoiceName(agent));
    if (!voicePart)
        voicePart = trimmedNonEmpty(hub.voiceDisplayName().name);
    // The model stands in when the agent has no label. A voice named like the machine appears
    // once: "Agent", "Studio" and "studio" give "Agent · Studio".
    icons.tooltip = distinctParts({agentPart ? agentPart : model, machinePart(device, label, deviceID, state), voicePart});
    if (icons.tooltip.isEmpty())
        icons.tooltip = status.detail;
    return icons;
}
