#include "shell/VoicePresenceText.h"

#include "hub/SpeakingAttribution.h"
#include "platform/StringTable.h"

namespace {

constexpr const char* Table = "MacVoicePresentation";

}  // namespace

QString voicePresenceText(bool muted, const SpeakingAttribution& speaking, const QString& voiceName,
                          const QString& speakingVoiceName)
{
    if (muted)
        return localized("%1 is muted", Table).arg(voiceName);
    switch (speaking.form) {
    case SpeakingAttribution::Form::none:
        return localized("Default voice: %1", Table).arg(voiceName);
    case SpeakingAttribution::Form::known:
        return localized("Likely speaking \u00b7 %1", Table).arg(speakingVoiceName);
    case SpeakingAttribution::Form::unknown:
        return localized("Hub reports playback activity");
    }
    Q_UNREACHABLE();
    return {};
}
