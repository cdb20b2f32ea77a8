/*
 * Words the localized sentences about the hub's voice; voicePresenceText chooses among them by
 * mute state and speaking form.
 */
#include "shell/VoicePresenceText.h"

#include "hub/SpeakingAttribution.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char* Table = "MacVoicePresentation";

}  // namespace

QString mutedVoiceText(const QString& voiceName)
{
    return localized("%1 is muted", Table).arg(voiceName);
}

QString defaultVoiceText(const QString& voiceName)
{
    return localized("Default voice: %1", Table).arg(voiceName);
}

QString likelySpeakingText(const QString& speakingVoiceName)
{
    return localized("Likely speaking \u00b7 %1", Table).arg(speakingVoiceName);
}

QString captionsPlaceholderText(const QString& voiceName)
{
    // A name of nothing but white space falls back to the fixed one, so the sentence has no gap.
    const QString name = trimmedWhiteSpaceAndNewlines(voiceName);
    return localized("Captions appear here while %1 speaks", Table).arg(name.isEmpty() ? u"Mirel"_s : name);
}

QString voicePresenceText(bool muted, const SpeakingAttribution& speaking, const QString& voiceName,
                          const QString& speakingVoiceName)
{
    // Muted outranks whatever the speaking form says.
    if (muted)
        return mutedVoiceText(voiceName);
    switch (speaking.form) {
    case SpeakingAttribution::Form::none:
        return defaultVoiceText(voiceName);
    case SpeakingAttribution::Form::known:
        return likelySpeakingText(speakingVoiceName);
    case SpeakingAttribution::Form::unknown:
        // Names no voice, since the speaker is unknown, and is looked up without Table, unlike the
        // texts above.
        return localized("Hub reports playback activity");
    }
    // Reaching this is undefined behaviour, so a new form needs its own case above.
    Q_UNREACHABLE();
    return {};
}
