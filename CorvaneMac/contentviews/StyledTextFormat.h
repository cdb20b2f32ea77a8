#pragma once

#include "content/MacStyledText.h"
#include "content/RgbaColour.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>

// The Qt forms of the markdown engine's styled text: colours, fonts and character formats. Sizes
// are design points, one to a device-independent pixel.

QColor qColour(const RgbaColour& colour);
RgbaColour rgbaColour(const QColor& colour);

QFont::Weight qFontWeight(MacFontWeight weight);
// The system font, or the system's fixed-pitch font for the monospaced design (this Qt has no
// monospaced digits of its own: code needs that font).
QFont qFont(const MacTextFont& font);

// A run's font, colours and lines as a character format; no run carries an anchor.
QTextCharFormat charFormat(const MacStyledRun& run);
