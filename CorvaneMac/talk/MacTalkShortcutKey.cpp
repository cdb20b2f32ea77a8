/*
 * Gives each talk shortcut key its stored text, settings name, button badge and spoken name, and
 * turns stored text back into a key. One table supplies the names and the stored text; the badge
 * has its own switch.
 */
#include "talk/MacTalkShortcutKey.h"

#include "platform/RawValue.h"
#include "platform/StringTable.h"
#include "talk/MacHotKey.h"

#include <array>

namespace {

// Another key needs a larger array size and a row here as well as a case in shortcutBadge. The
// third column is both the text handed to localized and the untranslated spoken name, so rewording
// it changes both.
constexpr std::array<RawCase<MacTalkShortcutKey>, 4> RawValues{{
    {MacTalkShortcutKey::rightOption, u"rightOption", "Right Option"},
    {MacTalkShortcutKey::fnGlobe, u"fnGlobe", "Fn"},
    {MacTalkShortcutKey::rightCommand, u"rightCommand", "Right Command"},
    {MacTalkShortcutKey::controlOptionSpace, u"controlOptionSpace", "Control–Option–Space"},
}};

}  // namespace

QString rawValue(MacTalkShortcutKey key)
{
    return rawCaseOf(RawValues, key).raw.toString();
}

std::optional<MacTalkShortcutKey> parseTalkShortcutKey(const QString& raw)
{
    return caseWithRawValue(RawValues, raw);
}

QString displayName(MacTalkShortcutKey key)
{
    return localized(rawCaseOf(RawValues, key).displayName);
}

QString shortcutBadge(MacTalkShortcutKey key)
{
    switch (key) {
    case MacTalkShortcutKey::rightOption:
        return QStringLiteral("Right ⌥");
    case MacTalkShortcutKey::fnGlobe:
        return QStringLiteral("Fn");
    case MacTalkShortcutKey::rightCommand:
        return QStringLiteral("Right ⌘");
    case MacTalkShortcutKey::controlOptionSpace:
        return QStringLiteral("⌃\u2009⌥\u2009Space");
    }
    Q_UNREACHABLE();
}

QString shortcutSpoken(MacTalkShortcutKey key)
{
    return QString::fromUtf8(rawCaseOf(RawValues, key).displayName);
}

std::optional<QString> shortcutRegistrationError(MacTalkShortcutKey key, qint32 status)
{
    if (status == 0)
        return std::nullopt;
    if (status == MacHotKey::NoListenAccessStatus)
        return localized("%1 only works while Corvane is in front. Allow Corvane in System Settings › Privacy & "
                         "Security › Input Monitoring, or use the talk button.")
            .arg(displayName(key));
    // Both values go in with one arg call, so a percent sign in the localized name is not taken
    // for a place marker.
    return localized("%1 is unavailable (%2). Check for a conflicting shortcut, or use the talk button.")
        .arg(displayName(key), QString::number(status));
}
