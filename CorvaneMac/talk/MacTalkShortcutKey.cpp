#include "talk/MacTalkShortcutKey.h"

#include "platform/StringTable.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

struct KeyNames {
    MacTalkShortcutKey key;
    QString raw;
    const char* displayName;
};

const std::array<KeyNames, 4> Names{{
    {MacTalkShortcutKey::rightOption, u"rightOption"_s, "Right Option"},
    {MacTalkShortcutKey::fnGlobe, u"fnGlobe"_s, "Fn"},
    {MacTalkShortcutKey::rightCommand, u"rightCommand"_s, "Right Command"},
    {MacTalkShortcutKey::controlOptionSpace, u"controlOptionSpace"_s, "Control–Option–Space"},
}};

const KeyNames& namesOf(MacTalkShortcutKey key)
{
    for (const KeyNames& names : Names) {
        if (names.key == key)
            return names;
    }
    Q_UNREACHABLE();
    return Names.front();
}

}  // namespace

QString rawValue(MacTalkShortcutKey key)
{
    return namesOf(key).raw;
}

std::optional<MacTalkShortcutKey> parseTalkShortcutKey(const QString& raw)
{
    for (const KeyNames& names : Names) {
        if (names.raw == raw)
            return names.key;
    }
    return std::nullopt;
}

QString displayName(MacTalkShortcutKey key)
{
    return localized(namesOf(key).displayName);
}

std::optional<QString> shortcutRegistrationError(MacTalkShortcutKey key, qint32 status)
{
    if (status == 0)
        return std::nullopt;
    return localized("%1 is unavailable (%2). Check for a conflicting shortcut, or use the talk button.")
        .arg(displayName(key), QString::number(status));
}
