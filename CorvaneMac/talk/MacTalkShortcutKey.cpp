#include "talk/MacTalkShortcutKey.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const std::array<std::pair<MacTalkShortcutKey, QString>, 4> RawValues{{
    {MacTalkShortcutKey::rightOption, u"rightOption"_s},
    {MacTalkShortcutKey::fnGlobe, u"fnGlobe"_s},
    {MacTalkShortcutKey::rightCommand, u"rightCommand"_s},
    {MacTalkShortcutKey::controlOptionSpace, u"controlOptionSpace"_s},
}};

}  // namespace

QString rawValue(MacTalkShortcutKey key)
{
    for (const auto& [candidate, raw] : RawValues) {
        if (candidate == key)
            return raw;
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<MacTalkShortcutKey> parseTalkShortcutKey(const QString& raw)
{
    for (const auto& [key, candidate] : RawValues) {
        if (candidate == raw)
            return key;
    }
    return std::nullopt;
}
