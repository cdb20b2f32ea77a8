#include "design/MacGlassTheme.h"

#include "platform/RawValue.h"
#include "platform/StringTable.h"

namespace {

constexpr std::array<RawCase<MacGlassTheme>, 3> Cases{{
    {MacGlassTheme::frostedDark, u"frostedDark", QT_TRANSLATE_NOOP("MacPolish", "Frosted Dark")},
    {MacGlassTheme::frostedLight, u"frostedLight", QT_TRANSLATE_NOOP("MacPolish", "Frosted Light")},
    {MacGlassTheme::clearGlass, u"clearGlass", QT_TRANSLATE_NOOP("MacPolish", "Clear Glass")},
}};

}  // namespace

QString rawValue(MacGlassTheme theme)
{
    return rawCaseOf(Cases, theme).raw.toString();
}

std::optional<MacGlassTheme> glassThemeFromRaw(QStringView raw)
{
    return caseWithRawValue(Cases, raw);
}

QString displayName(MacGlassTheme theme)
{
    return localized(rawCaseOf(Cases, theme).displayName, "MacPolish");
}

int defaultBackdropOpacity(MacGlassTheme theme)
{
    switch (theme) {
    case MacGlassTheme::frostedDark:
        return 70;
    case MacGlassTheme::frostedLight:
        return 78;
    case MacGlassTheme::clearGlass:
        return 12;
    }
    Q_UNREACHABLE();
}
