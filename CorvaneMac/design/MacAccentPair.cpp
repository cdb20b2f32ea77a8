#include "design/MacAccentPair.h"

#include "design/MacControlState.h"

MacAccentPair MacAccentPair::of(const MacControlEnvironment& environment)
{
    const MacTheme& theme = environment.theme;
    if (theme.accentColours)
        return {environment.colour(theme.swatches.accent), environment.colour(theme.swatches.onAccent)};
    return {environment.ink(1), environment.colour(MacPalette::surface)};
}
