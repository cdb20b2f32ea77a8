#include "talk/MacTalkShortcutKey.h"

#include "platform/RawValue.h"

#include <array>

namespace {

constexpr std::array<RawCase<MacTalkShortcutKey>, 4> RawValues{{
    {MacTalkShortcutKey::rightOption, u"rightOption"},
    {MacTalkShortcutKey::fnGlobe, u"fnGlobe"},
    {MacTalkShortcutKey::rightCommand, u"rightCommand"},
    {MacTalkShortcutKey::controlOptionSpace, u"controlOptionSpace"},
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
