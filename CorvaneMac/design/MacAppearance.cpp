#include "design/MacAppearance.h"

#include "platform/RawValue.h"

namespace {

constexpr std::array<RawCase<MacAppearance>, 3> Cases{{
    {MacAppearance::system, u"system"},
    {MacAppearance::light, u"light"},
    {MacAppearance::dark, u"dark"},
}};

}  // namespace

QString rawValue(MacAppearance appearance)
{
    return rawCaseOf(Cases, appearance).raw.toString();
}

std::optional<MacAppearance> appearanceFromRaw(QStringView raw)
{
    return caseWithRawValue(Cases, raw);
}
