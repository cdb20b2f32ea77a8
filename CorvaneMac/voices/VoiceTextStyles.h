#pragma once

#include "design/MacPalette.h"

#include <QFont>
#include <QString>

class MacTextLabel;

// The text styles of the voice settings, at their fixed sizes: body 13, callout 12 and caption 10
// points; and the rows' titles, 12 points at the UI scale.
namespace VoiceTextStyles {

inline constexpr qreal BodyPoints = 13;
inline constexpr qreal CalloutPoints = 12;
inline constexpr qreal CaptionPoints = 10;
inline constexpr qreal RowPoints = 12;

QFont bodySemibold();
QFont callout();
QFont caption();

// A text of the given size and weight that keeps its size at any UI scale.
MacTextLabel* fixedText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour);
// A text whose size follows the UI scale.
MacTextLabel* scaledText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour);
// A row's text: RowPoints at the UI scale, regular weight.
MacTextLabel* rowText(const QString& text, const MacPaletteColour& colour = MacPalette::ink);

}  // namespace VoiceTextStyles
