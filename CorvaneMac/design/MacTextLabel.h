#pragma once

#include "design/MacPalette.h"

#include <QLabel>

// A plain text in a system font and a palette colour, kept in step with the appearance and, when
// its size follows the UI scale, with the scale. Its accessible name is its text; texts are never
// read as markup.
class MacTextLabel : public QLabel {
    Q_OBJECT

public:
    // Whether the point size is multiplied by the UI scale (snapped to half points).
    enum class Sizing { fixed, scaled };

    MacTextLabel(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour,
                 Sizing sizing = Sizing::fixed, QWidget* parent = nullptr);

    void setText(const QString& text);

protected:
    // Builds the font again, for subclasses that draw their text in another way.
    virtual QFont fontFor(qreal points) const;
    void refresh();

private:
    qreal m_points;
    QFont::Weight m_weight;
    MacPaletteColour m_colour;
    Sizing m_sizing;
};
