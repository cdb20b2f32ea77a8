#include "design/MacPanelLayout.h"

#include "platform/RawValue.h"
#include "platform/StringTable.h"

namespace {

constexpr std::array<RawCase<MacPanelLayout>, 3> Cases{{
    {MacPanelLayout::portrait, u"portrait", QT_TRANSLATE_NOOP("MacPolish", "Portrait")},
    {MacPanelLayout::textOnly, u"textOnly", QT_TRANSLATE_NOOP("MacPolish", "Text only")},
    {MacPanelLayout::pill, u"pill", QT_TRANSLATE_NOOP("MacPolish", "Pill strip")},
}};

}  // namespace

QString rawValue(MacPanelLayout layout)
{
    return rawCaseOf(Cases, layout).raw.toString();
}

std::optional<MacPanelLayout> panelLayoutFromRaw(QStringView raw)
{
    return caseWithRawValue(Cases, raw);
}

QString displayName(MacPanelLayout layout)
{
    return localized(rawCaseOf(Cases, layout).displayName, "MacPolish");
}
