/*
 * Chooses the panel's title and subtitle from one snapshot of the app's state, keeping no state of
 * its own. The first match wins: an active talk phase, then speech on this computer, then a
 * missing pairing, then a reachable hub, and last an unavailable one. Texts from outside are
 * cleaned before they are shown.
 */
#include "strip/MacFloatingStatus.h"

#include "hub/DisplayText.h"
#include "platform/StringTable.h"

using namespace Qt::StringLiterals;

namespace {

const char* const FloatingTable = "MacFloating";
const char* const PolishTable = "MacPolish";

// A cleaned text, or none when nothing is left of it.
std::optional<QString> cleaned(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString clean = sanitizedDisplayText(*text);
    return clean.isEmpty() ? std::nullopt : std::optional(std::move(clean));
}

MacFloatingStatus status(QString title, QString subtitle = {}, bool listening = false, bool speaking = false)
{
    return {std::move(title), std::move(subtitle), listening, speaking};
}

// The talk phases that say what the capture is doing; none for idle and notice.
std::optional<MacFloatingStatus> talkStatus(const MacFloatingStatus::Input& input, const QString& voice)
{
    switch (input.phase) {
    case MacTalkPhase::permission:
        return status(localized("Allow microphone"), localized("Continue in Corvane", FloatingTable));
    case MacTalkPhase::opening:
        return status(localized("Getting the microphone ready…", FloatingTable));
    case MacTalkPhase::recording:
        if (!input.micOpen)
            return status(localized("Getting the microphone ready…", FloatingTable));
        return status(localized("Listening…", FloatingTable),
                      localized("Click %1 to stop and review", FloatingTable).arg(voice), true);
    case MacTalkPhase::thinking:
        return status(localized("Preparing your message…", FloatingTable));
    case MacTalkPhase::choose:
        return status(localized("Review voice message"),
                      localized("Click %1 to open the review", FloatingTable).arg(voice));
    case MacTalkPhase::sending:
        return status(localized("Sending…", FloatingTable));
    // Neither phase describes a capture, so both leave the choice to the later tests in derive; a
    // notice gets its text there.
    case MacTalkPhase::idle:
    case MacTalkPhase::notice:
        break;
    }
    return std::nullopt;
}

}  // namespace

MacFloatingStatus MacFloatingStatus::derive(const Input& input)
{
    // A fixed name stands in for an empty one, so the click hints always name something.
    const QString voice = input.voiceName.isEmpty() ? u"Mirel"_s : input.voiceName;
    const std::optional<QString> last = cleaned(input.lastSpoken);
    if (std::optional<MacFloatingStatus> talk = talkStatus(input, voice))
        return *std::move(talk);
    // No voice means nothing is playing here, while an empty one means speech whose voice is not
    // known, which gets the general title.
    if (input.speakingVoice) {
        const QString title = input.speakingVoice->isEmpty()
                                  ? localized("Speaking on this Mac")
                                  : localized("%1 is speaking").arg(input.voiceDisplayName(*input.speakingVoice));
        // The subtitle is the text being spoken, else the last line, else blank.
        return status(title, cleaned(input.speakingText).value_or(last.value_or(QString())), false, true);
    }
    if (!input.paired)
        return status(localized("Pair with your hub"), localized("Click to open Corvane", FloatingTable));
    if (input.reachable) {
        // The notice is used in its own phase only, so a text left over in idle does not show.
        const std::optional<QString> notice =
            input.phase == MacTalkPhase::notice ? cleaned(input.notice) : std::nullopt;
        // With the last line "Hello", no voice name and no notice, the title is "Hello" and the
        // subtitle "Click Mirel to talk".
        return status(last.value_or(u"Corvane"_s),
                      notice.value_or(localized("Click %1 to talk", FloatingTable).arg(voice)));
    }
    const QString unavailable = localized("Hub unavailable", PolishTable);
    // The last line keeps the title and the warning moves below it; without one, the warning
    // itself is the title.
    if (last)
        return status(*last, unavailable);
    return status(unavailable);
}
