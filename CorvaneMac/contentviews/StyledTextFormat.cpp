/*
 * Turns the engine's colours, weights, fonts and runs into their Qt counterparts. charFormat()
 * builds on the others: a run's font passes through qFont() and qFontWeight(), its colours through
 * qColour().
 */
#include "contentviews/StyledTextFormat.h"

#include "design/MacControlState.h"

QColor qColour(const RgbaColour& colour)
{
    return QColor::fromRgba64(colour.red, colour.green, colour.blue, colour.alpha);
}

RgbaColour rgbaColour(const QColor& colour)
{
    // Read with 16 bits to a channel, the form qColour() takes, so nothing is rounded to 8 bits.
    const QRgba64 wide = colour.rgba64();
    return {wide.red(), wide.green(), wide.blue(), wide.alpha()};
}

QFont::Weight qFontWeight(MacFontWeight weight)
{
    // Matched by rank, not by name: the lightest, ultraLight, becomes Qt's lightest, Thin, and
    // thin becomes ExtraLight.
    switch (weight) {
    case MacFontWeight::ultraLight:
        return QFont::Thin;
    case MacFontWeight::thin:
        return QFont::ExtraLight;
    case MacFontWeight::light:
        return QFont::Light;
    case MacFontWeight::regular:
        return QFont::Normal;
    case MacFontWeight::medium:
        return QFont::Medium;
    case MacFontWeight::semibold:
        return QFont::DemiBold;
    case MacFontWeight::bold:
        return QFont::Bold;
    case MacFontWeight::heavy:
        return QFont::ExtraBold;
    case MacFontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

QFont qFont(const MacTextFont& font)
{
    QFont made = font.monospaced ? macMonospacedFont(font.size, qFontWeight(font.weight))
                                 : macFont(font.size, qFontWeight(font.weight));
    made.setItalic(font.italic);
    return made;
}

QTextCharFormat charFormat(const MacStyledRun& run)
{
    QTextCharFormat format;
    // Sets all font properties, underline and strike-out among them, so it must come before the
    // lines below that set those two from the run.
    format.setFont(qFont(run.font), QTextCharFormat::FontPropertiesAll);
    format.setForeground(qColour(run.foreground));
    if (run.background)
        format.setBackground(qColour(*run.background));
    format.setFontUnderline(run.underline);
    format.setFontStrikeOut(run.strikethrough);
    return format;
}
