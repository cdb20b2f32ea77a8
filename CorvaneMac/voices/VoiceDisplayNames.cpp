/*
 * Turns agent keys and language codes into display text by comparing them with a few fixed values,
 * falling back to a tidied form of the input.
 */
#include "voices/VoiceDisplayNames.h"

#include "hub/CleanedText.h"
#include "platform/StringTable.h"
#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

QString voiceAgentDisplayName(const QString& agentKey)
{
    // The first two compare the key as given, so " claude" is shown trimmed, not renamed.
    if (agentKey == "claude"_L1)
        return u"Claude"_s;
    if (agentKey == "codex"_L1)
        return u"Codex"_s;
    // From here the trimmed key is compared, so " local " becomes "Local chat", while " codex "
    // has missed its case above and stays "codex".
    QString trimmed = trimmedWhiteSpace(agentKey);
    if (trimmed == "local"_L1)
        return u"Local chat"_s;
    if (trimmed == "antigravity"_L1)
        return u"Antigravity"_s;
    return trimmed;
}

QString languageName(const QString& code)
{
    if (code == "en"_L1)
        return localized("English");
    if (code == "es"_L1)
        return localized("Spanish");
    if (code == "zh"_L1)
        return localized("Mandarin Chinese");
    if (code == "ja"_L1)
        return localized("Japanese");
    return cleanedAndCut(code);
}
