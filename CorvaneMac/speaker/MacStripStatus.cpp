/*
 * Decides what the strip says by trying sources in a fixed order and taking the first that
 * applies: a voice capture under way, a hub problem, mute, sound heard by the meter, speech
 * reported by the hub, the last played line, the last routed line, then a ready message. derive()
 * works only from an Input, while liveInput() gathers that Input from the hub and push-to-talk
 * models and live() joins the two. A notice replaces the detail from mute onward, but never the
 * label, title or tone.
 */
#include "speaker/MacStripStatus.h"

#include "hub/AgentRuntime.h"
#include "hub/DisplayText.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "talk/MacPushToTalk.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

using Tone = MacStripStatus::Tone;

QString strip(const char* english)
{
    return localized(english, "MacStrip");
}

// The present, non-empty parts joined with " · ".
QString joined(std::initializer_list<std::optional<QString>> parts)
{
    // Absent parts leave no stray separator: "A", none and "B" give "A · B".
    QStringList shown;
    for (const std::optional<QString>& part : parts) {
        if (part && !part->isEmpty())
            shown.append(*part);
    }
    return shown.join(u" · "_s);
}

std::optional<QString> nonEmpty(QString text)
{
    // Maps empty text to none, so callers can choose a fallback by testing the optional alone.
    return text.isEmpty() ? std::nullopt : std::optional(std::move(text));
}

// The cleaned text of a line; empty without one.
QString lineText(const std::optional<Line>& line)
{
    return line ? sanitizedDisplayText(line->text) : QString();
}

std::optional<QString> lineAgent(const std::optional<Line>& line)
{
    return line ? line->agent : std::nullopt;
}

MacStripStatus status(QString label, QString title, QString detail, Tone tone)
{
    // The line, meter metadata and opening flag start unset; callers that have them fill them in
    // afterwards.
    return {std::move(label), std::move(title), std::move(detail), tone, std::nullopt, std::nullopt, false};
}

// The phases of a capture under way, which come before everything else.
std::optional<MacStripStatus> captureStatus(const MacStripStatus::Input& input)
{
    const auto listening = [](const char* title, const char* detail) {
        return status(strip("Voice input"), strip(title), detail ? strip(detail) : QString(), Tone::listening);
    };
    // Without a default case, a new phase needs its own return: falling out reaches
    // Q_UNREACHABLE(), which is undefined behaviour in release builds.
    switch (input.phase) {
    case MacTalkPhase::permission:
        return listening("Allow microphone", "Continue in Corvane");
    case MacTalkPhase::opening:
        return listening("Getting the microphone ready…", nullptr);
    case MacTalkPhase::recording:
        // The recording phase alone does not prove an open microphone; until micOpen is set the
        // text stays that of the opening phase.
        return input.micOpen ? listening("Listening…", "Tap Stop to review")
                             : listening("Getting the microphone ready…", nullptr);
    case MacTalkPhase::thinking:
        return listening("Preparing your message…", nullptr);
    case MacTalkPhase::choose:
        return listening("Review voice message", "Continue in Corvane");
    case MacTalkPhase::sending:
        return listening("Sending…", nullptr);
    // These two let derive() go on; in the notice phase noticeOf() can then supply the text.
    case MacTalkPhase::idle:
    case MacTalkPhase::notice:
        return std::nullopt;
    }
    Q_UNREACHABLE();
}

std::optional<MacStripStatus> hubProblem(const MacStripStatus::Input& input)
{
    // The order matters when several hold: an address awaiting confirmation hides the unpaired
    // state, which hides an unreachable hub.
    if (input.verifying)
        return status(strip("Verify hub address"), strip("Confirm the address in Corvane"), strip("Expand to review it"),
                      Tone::problem);
    if (!input.paired)
        return status(strip("Not paired"), strip("Pair with your hub"), strip("Expand to set up Corvane"), Tone::problem);
    if (!input.reachable)
        return status(strip("Hub unavailable"), strip("Waiting for the hub…"), strip("Reconnecting automatically"),
                      Tone::problem);
    return std::nullopt;
}

std::optional<QString> noticeOf(const MacStripStatus::Input& input)
{
    // An output notice wins over the talk notice, unless nothing is left of it after cleaning.
    if (input.outputNotice) {
        if (std::optional<QString> output = nonEmpty(sanitizedDisplayText(*input.outputNotice)))
            return output;
    }
    if (input.phase == MacTalkPhase::notice)
        return nonEmpty(sanitizedDisplayText(input.notice));
    return std::nullopt;
}

// The meter hears the persona.
MacStripStatus meterStatus(const MacStripStatus::Input& input, const QString& voice,
                           const std::optional<QString>& notice)
{
    const std::optional<MacMeterMetadata>& metadata = input.measuredMetadata;
    const bool opening = metadata && metadata->isOpening;
    std::optional<QString> name;
    // measuredVoice must be set, as derive() makes sure before calling. An empty voice is allowed
    // and leaves the name to the fallbacks below.
    if (!input.measuredVoice->isEmpty())
        name = nonEmpty(input.voiceDisplayName(*input.measuredVoice));
    // The best guess at what is heard: the line playing now, else the last routed, else the last
    // played.
    const std::optional<Line> line = input.currentLine ? input.currentLine
                                     : input.lastRouted ? input.lastRouted
                                                        : input.lastPlayed;
    const QString spoken = lineText(line);
    const QString fallbackTitle = spoken.isEmpty() ? strip("Voice playback") : spoken;

    MacStripStatus result = status(opening ? strip("Thinking") : strip("Now speaking"), fallbackTitle, QString(),
                                   Tone::speaking);
    result.line = line;
    result.meterMetadata = metadata;
    result.isOpening = opening;
    // With content, the metadata's agent takes the place of the line's, and so does its title when
    // not empty. The voice named is the measured one, else the agent's, else the general one.
    if (metadata && metadata->hasContent()) {
        if (metadata->title && !metadata->title->isEmpty())
            result.title = *metadata->title;
        const std::optional<QString> speaking = name ? name : input.agentVoice(metadata->agent);
        result.detail = notice ? *notice : joined({agentRuntimeLabel(metadata->agent), speaking ? speaking : voice});
    } else {
        result.detail = notice ? *notice : joined({agentRuntimeLabel(lineAgent(line)), name ? name : voice});
    }
    return result;
}

MacStripStatus hubSpeakingStatus(const MacStripStatus::Input& input, const std::optional<QString>& notice)
{
    // Unlike meterStatus(), this does not fall back to the last played line, and it names the
    // speaker device instead of a voice.
    const std::optional<Line> line = input.currentLine ? input.currentLine : input.lastRouted;
    const QString spoken = lineText(line);
    MacStripStatus result = status(strip("Likely speaking"), spoken.isEmpty() ? strip("Voice playback") : spoken,
                                   notice ? *notice : joined({agentRuntimeLabel(lineAgent(line)), input.speakerName}),
                                   Tone::speaking);
    result.line = line;
    return result;
}

// A line last played or routed, named with `second` beside its agent.
std::optional<MacStripStatus> pastLineStatus(const char* label, const std::optional<Line>& line,
                                             const std::optional<QString>& notice,
                                             const std::function<std::optional<QString>(const Line&)>& second)
{
    const QString spoken = lineText(line);
    // None sends derive() on to its next choice. Past this point the text is not empty, so line is
    // certain to be set.
    if (spoken.isEmpty())
        return std::nullopt;
    MacStripStatus result = status(strip(label), spoken,
                                   notice ? *notice : joined({agentRuntimeLabel(line->agent), second(*line)}),
                                   Tone::normal);
    result.line = line;
    return result;
}

}  // namespace

MacStripStatus MacStripStatus::derive(const Input& input)
{
    const QString voice = input.voiceName.isEmpty() ? u"Mirel"_s : input.voiceName;
    if (std::optional<MacStripStatus> capture = captureStatus(input))
        return *std::move(capture);
    if (std::optional<MacStripStatus> problem = hubProblem(input))
        return *std::move(problem);
    // Taken after the capture and hub problem checks, so those states never show a notice.
    const std::optional<QString> notice = noticeOf(input);
    // Mute is tested before the meter, so a muted strip says so even while sound is measured.
    if (input.muted)
        return status(strip("Muted"), strip("%1 is muted").arg(voice), notice ? *notice : input.speakerName, Tone::muted);
    if (input.measuredVoice)
        return meterStatus(input, voice, notice);
    if (input.hubSpeaking)
        return hubSpeakingStatus(input, notice);
    const auto agentVoice = [&](const Line& line) { return input.agentVoice(line.agent); };
    if (std::optional<MacStripStatus> played = pastLineStatus("Last spoken", input.lastPlayed, notice, agentVoice))
        return *std::move(played);
    const auto speaker = [&](const Line&) { return std::optional(input.speakerName); };
    if (std::optional<MacStripStatus> routed = pastLineStatus("Last routed", input.lastRouted, notice, speaker))
        return *std::move(routed);
    // The two-argument arg() fills both places in one pass, so a % mark in the voice name is not
    // taken for a placeholder.
    const QString title = input.speakerName.isEmpty() ? strip("Choose a speaker")
                                                      : strip("%1 speaks on %2").arg(voice, input.speakerName);
    return status(strip("Ready"), title, notice.value_or(QString()), Tone::normal);
}

MacStripStatus::Input MacStripStatus::liveInput(const MacHubModel& hub, const MacPushToTalk& talk,
                                                std::optional<QString> measuredVoice,
                                                std::optional<MacMeterMetadata> measuredMetadata)
{
    const std::optional<HubState>& state = hub.state();
    // Without a hub state the speaker is empty, no display name is looked up and muted stays
    // false.
    const QString speaker = state ? state->speaker : QString();
    Input input;
    input.paired = hub.pairing().has_value();
    input.verifying = hub.pairingToConfirm().has_value();
    input.reachable = hub.reachable();
    input.muted = state && state->muted;
    input.phase = talk.phase();
    input.micOpen = input.phase == MacTalkPhase::recording && talk.recorder();
    input.notice = talk.notice();
    input.measuredVoice = std::move(measuredVoice);
    input.measuredMetadata = std::move(measuredMetadata);
    input.hubSpeaking = hub.speakingDevice().has_value();
    // A line for another device than the selected speaker plays somewhere else.
    if (const std::optional<Line>& speaking = hub.speaking(); speaking && (!speaking->device || *speaking->device == speaker))
        input.currentLine = speaking;
    input.lastPlayed = hub.localCompletedLine();
    // Takes the first match and stops. A line without a device is passed over here, though it
    // counts for currentLine above.
    for (const Line& line : hub.recent()) {
        if (line.device && *line.device == speaker && !line.text.isEmpty()) {
            input.lastRouted = line;
            break;
        }
    }
    input.speakerName = state && !speaker.isEmpty() ? state->deviceDisplayName(speaker) : QString();
    input.voiceName = hub.voiceDisplayName().name;
    // Both callbacks keep a pointer to the hub, so they must not be called after the hub is gone.
    input.agentVoice = [model = &hub](const std::optional<QString>& agent) { return model->agentVoiceName(agent); };
    input.voiceDisplayName = [model = &hub](const QString& voice) { return model->voiceLabel(voice); };
    input.outputNotice = outputNotice(hub);
    return input;
}

MacStripStatus MacStripStatus::live(const MacHubModel& hub, const MacPushToTalk& talk,
                                    std::optional<QString> measuredVoice,
                                    std::optional<MacMeterMetadata> measuredMetadata)
{
    return derive(liveInput(hub, talk, std::move(measuredVoice), std::move(measuredMetadata)));
}

std::optional<QString> MacStripStatus::outputNotice(const MacHubModel& hub)
{
    const QMap<MacHubModel::OutputControl, QString>& notices = hub.outputNotices();
    // Only one notice is returned: mute's comes before skip's, and the hub model's output issue is
    // used when neither exists.
    for (const MacHubModel::OutputControl control : {MacHubModel::OutputControl::mute, MacHubModel::OutputControl::skip}) {
        if (const auto notice = notices.constFind(control); notice != notices.cend())
            return *notice;
    }
    return hub.macOutputIssue();
}
