#include "design/MacControlState.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacUIScale.h"

#include <QApplication>
#include <QFontDatabase>

namespace {

// Qt sizes fonts in typographic points at 96 logical dots per inch; the design's points are pixels.
constexpr qreal TypographicPointsPerPixel = 72.0 / 96.0;

}  // namespace

QFont macFont(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points * TypographicPointsPerPixel);
    font.setWeight(weight);
    return font;
}

QFont macMonospacedFont(qreal points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points * TypographicPointsPerPixel);
    font.setWeight(weight);
    return font;
}

MacControlEnvironment MacControlEnvironment::of(const QWidget* widget)
{
    using namespace MacEnvironment;
    return {
        .scale = value<MacUIScaleKey>(widget),
        .theme = value<MacThemeKey>(widget),
        .appearance = MacDrawingAppearance::of(widget),
        .glass = value<MacGlassKey>(widget),
        .forced = value<MacForcedStateKey>(widget),
        .lowResource = value<MacLowResourceKey>(widget),
    };
}

qreal MacControlEnvironment::scaled(qreal base) const
{
    return scaledSize(base, scale);
}

QColor MacControlEnvironment::disabledLabel() const
{
    return colour(glass.isGlass() ? MacPalette::inkSecondary : MacPalette::inkTertiary);
}
