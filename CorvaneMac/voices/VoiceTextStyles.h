#pragma once

#include "design/MacPalette.h"

#include <QFont>
#include <QString>

class MacTextLabel;

// The text styles of the voice settings, at their fixed sizes: body 13, callout 12 and caption 10
// points.
namespace VoiceTextStyles {

inline constexpr qreal BodyPoints = 13;
inline constexpr qreal CalloutPoints = 12;
inline constexpr qreal CaptionPoints = 10;

QFont bodySemibold();
QFont callout();
QFont caption();

// A text of the given size and weight that keeps its size at any UI scale.
MacTextLabel* fixedText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour);
// A text whose size follows the UI scale.
MacTextLabel* scaledText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour);

}  // namespace VoiceTextStyles
