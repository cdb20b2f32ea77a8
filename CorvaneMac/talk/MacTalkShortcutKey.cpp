#include "talk/MacTalkShortcutKey.h"

#include "platform/RawValue.h"
#include "platform/StringTable.h"

#include <array>

namespace {

constexpr std::array<RawCase<MacTalkShortcutKey>, 4> RawValues{{
    {MacTalkShortcutKey::rightOption, u"rightOption"},
    {MacTalkShortcutKey::fnGlobe, u"fnGlobe"},
    {MacTalkShortcutKey::rightCommand, u"rightCommand"},
    {MacTalkShortcutKey::controlOptionSpace, u"controlOptionSpace"},
}};

// The status of a registration refused for want of the keyboard-monitoring permission.
constexpr qint32 MonitoringRefusedStatus = -54;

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
    switch (key) {
    case MacTalkShortcutKey::rightOption:
        return localized("Right Option");
    case MacTalkShortcutKey::fnGlobe:
        return localized("Fn");
    case MacTalkShortcutKey::rightCommand:
        return localized("Right Command");
    case MacTalkShortcutKey::controlOptionSpace:
        return localized("Control\u2013Option\u2013Space");
    }
    return {};
}

std::optional<QString> shortcutRegistrationError(MacTalkShortcutKey key, qint32 status)
{
    if (status == 0)
        return std::nullopt;
    if (status == MonitoringRefusedStatus)
        return localized("%1 only works while Corvane is in front. Allow Corvane in System Settings \u203a Privacy & "
                         "Security \u203a Input Monitoring, or use the talk button.")
            .arg(displayName(key));
    return localized("%1 is unavailable (%2). Check for a conflicting shortcut, or use the talk button.")
        .arg(displayName(key), QString::number(status));
}
