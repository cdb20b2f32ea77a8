#pragma once

#include "design/MacTextLabel.h"

class QVBoxLayout;

// A plain text of the talk views in one of their fonts and palette colours, sized by the UI scale.
class TalkLabel final : public MacTextLabel {
    Q_OBJECT

public:
    enum class Font { callout, calloutSemibold, headline, headlineSemibold, cardLabel };

    TalkLabel(const QString& text, Font font, const MacPaletteColour& colour, QWidget* parent = nullptr);
};

#include "design/MacButton.h"

// The borderless text buttons of the talk views ("Change recipient", "Edit", ...): semibold, in the
// theme's accent ink when accent colours are on, else in ink.
MacButtonStyle talkAccentTextStyle();

// A new column of a talk page's body: top-aligned, padded by 16 all round with 12 between its
// parts, at the UI scale.
QVBoxLayout* talkPageColumn(QWidget* content);
