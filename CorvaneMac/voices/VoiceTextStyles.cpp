/*
 * Builds the fonts and labels of the voice settings. The label helpers all go through scaledText,
 * and fixedText then takes its label off the UI scale.
 */
#include "voices/VoiceTextStyles.h"

#include "design/MacControlState.h"
#include "design/MacTextLabel.h"

namespace VoiceTextStyles {

QFont bodySemibold()
{
    return macFont(BodyPoints, QFont::DemiBold);
}

QFont callout()
{
    return macFont(CalloutPoints, QFont::Normal);
}

QFont caption()
{
    return macFont(CaptionPoints, QFont::Normal);
}

MacTextLabel* fixedText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour)
{
    return &scaledText(text, points, weight, colour)->unscaled();
}

MacTextLabel* scaledText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour)
{
    // No parent is passed, so the caller has to place the label in one. The callout font is a
    // starting point before sized().
    auto* label = new MacTextLabel(text, MacTextLabel::Font::callout, colour);
    label->sized(points, weight);
    return label;
}

MacTextLabel* rowText(const QString& text, const MacPaletteColour& colour)
{
    return scaledText(text, RowPoints, QFont::Normal, colour);
}

}  // namespace VoiceTextStyles
