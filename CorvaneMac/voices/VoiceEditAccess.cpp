/*
 * Derives the edit access from its arguments alone, so equal inputs give equal results and nothing
 * is remembered.
 */
#include "voices/VoiceEditAccess.h"

using namespace Qt::StringLiterals;

const QStringList& supportedSpeechLanguages()
{
    static const QStringList languages{u"en"_s, u"es"_s, u"zh"_s, u"ja"_s};
    return languages;
}

VoiceEditAccess voiceEditAccess(const std::optional<HubState>& state, bool reachable, bool writeDenied)
{
    // A setting missing from the state counts as off, because an empty optional is unequal to
    // true.
    if (!reachable || !state || state->desktop_voice_settings != true || writeDenied)
        return {};
    VoiceEditAccess access{true, {}};
    if (!state->installed_languages)
        return access;
    for (const QString& language : supportedSpeechLanguages()) {
        if (state->installed_languages->contains(language))
            access.editableLanguages.append(language);
    }
    return access;
}
