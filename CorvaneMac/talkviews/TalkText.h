#pragma once

#include "design/MacPalette.h"

#include <QLabel>

class QVBoxLayout;

// A plain text of the talk views in one of their fonts and palette colours, kept in step with the
// environment's scale and appearance. Texts are never read as markup.
class TalkLabel final : public QLabel {
    Q_OBJECT

public:
    enum class Font { callout, calloutSemibold, headline, headlineSemibold, cardLabel };

    TalkLabel(const QString& text, Font font, const MacPaletteColour& colour, QWidget* parent = nullptr);

    // Lets the text be selected with the pointer and wraps it at the width it is given.
    TalkLabel& selectable();
    TalkLabel& wrapping();
    // Cuts a single line at its end when the width is short.
    TalkLabel& elided();
    // A size (points at UI scale 1) and weight of its own in place of the font's.
    TalkLabel& sized(qreal points, QFont::Weight weight);

    void setColour(const MacPaletteColour& colour);
    void setText(const QString& text);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    qreal m_points;
    QFont::Weight m_weight;
    MacPaletteColour m_colour;
    bool m_elided = false;
};

#include "design/MacButton.h"

// The borderless text buttons of the talk views ("Change recipient", "Edit", ...): semibold, in the
// theme's accent ink when accent colours are on, else in ink.
MacButtonStyle talkAccentTextStyle();

// A new column of a talk page's body: top-aligned, padded by 16 all round with 12 between its
// parts, at the UI scale.
QVBoxLayout* talkPageColumn(QWidget* content);
