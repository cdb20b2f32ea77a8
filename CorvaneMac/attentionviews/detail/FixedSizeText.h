#pragma once

#include "design/MacTextLabel.h"

// A text of the attention views in a size and weight of its own, which stay as given whatever the UI
// scale, as the cards' compact rows are laid out.
MacTextLabel* fixedSizeText(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour);
