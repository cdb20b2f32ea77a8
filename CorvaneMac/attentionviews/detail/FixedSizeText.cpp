/*
 * Builds a callout label, then replaces its size and weight and switches off scaling.
 */
#include "attentionviews/detail/FixedSizeText.h"

MacTextLabel* fixedSizeText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour)
{
    auto* label = new MacTextLabel(text, MacTextLabel::Font::callout, colour);
    label->sized(points, weight).unscaled();
    return label;
}
