/*
 * Derives the sizes and colours of one message's markdown from its text colour, bubble side, base
 * size and environment. The factory works out the stored values once, and the other methods
 * compute theirs from them on each call, mostly choosing by side. The last two functions turn
 * source text into styled runs with these values.
 */
#include "contentviews/MacMarkdownStyle.h"

#include "content/MacMarkdownParser.h"
#include "contentviews/StyledTextFormat.h"
#include "design/MacPaletteAliases.h"

#include <algorithm>

MacMarkdownStyle MacMarkdownStyle::of(const QColor& textColor, bool isUserBubble, double baseFontSize,
                                      const MacControlEnvironment& environment)
{
    // The two colours start empty because the calls that compute them need a style that already
    // knows its side and environment. bodySize holds the unscaled size until the next line
    // replaces it.
    MacMarkdownStyle style{textColor, isUserBubble, environment, baseFontSize, {}, {}};
    style.bodySize = style.scaled(baseFontSize);
    const MacTheme& theme = environment.theme;
    style.codeBackground = style.bySide(black(0.2), style.palette(MacContentPalette::ink, 0.085));
    style.linkColor = style.bySide(withOpacity(textColor, 0.95),
                                   theme.accentColours ? environment.colour(theme.swatches.accentInk)
                                                       : style.palette(MacContentPalette::ink));
    return style;
}

QColor MacMarkdownStyle::palette(const MacPaletteColour& colour, qreal opacity) const
{
    return withOpacity(environment.colour(colour), opacity);
}

QColor MacMarkdownStyle::white(qreal opacity)
{
    return withOpacity(Qt::white, opacity);
}

QColor MacMarkdownStyle::black(qreal opacity)
{
    return withOpacity(Qt::black, opacity);
}

// Scales only what is added, as bodySize is scaled already: at scale 1 a body of 12.8 gives 15, 14
// and 13.2, and deeper levels stay at 12.8.
double MacMarkdownStyle::headingSize(int level) const
{
    switch (level) {
    case 1:
        return bodySize + scaled(2.2);
    case 2:
        return bodySize + scaled(1.2);
    case 3:
        return bodySize + scaled(0.4);
    default:
        return bodySize;
    }
}

MacFontWeight MacMarkdownStyle::headingWeight(int level) const
{
    return level <= 2 ? MacFontWeight::bold : MacFontWeight::semibold;
}

int MacMarkdownStyle::headingSpaceAbove(int level) const
{
    return level <= 2 ? 2 : 1;
}

double MacMarkdownStyle::tableSize() const
{
    // One point below the body, but not under a scaled 11: at scale 1 a body of 12.8 gives 11.8,
    // and one of 11.5 gives 11.
    return std::max(scaled(11), bodySize - 1);
}

QColor MacMarkdownStyle::codeColour() const
{
    return bySide(white(0.95), palette(MacContentPalette::ink));
}

MacStyledText MacMarkdownStyle::styled(const QString& source, double size, MacFontWeight weight,
                                       const QColor& colour) const
{
    const MacInlineStyle base{rgbaColour(colour), rgbaColour(codeBackground), rgbaColour(linkColor), size, weight};
    return MacMarkdownParser::cachedStyledInline(source, base, isUserBubble, environment.theme.hex,
                                                 environment.theme.accentColours);
}

MacStyledText MacMarkdownStyle::code(const QString& code) const
{
    return MacStyledText{
        {code, MacTextFont{codeSize(), MacFontWeight::regular, true}, rgbaColour(codeColour()), std::nullopt}};
}
