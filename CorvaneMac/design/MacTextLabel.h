#pragma once

#include "design/MacPalette.h"

#include <QLabel>

// A plain text of the views in one of their fonts and palette colours, kept in step with the
// environment's scale and appearance. Texts are never read as markup; the text names the label for
// assistive technologies.
class MacTextLabel : public QLabel {
    Q_OBJECT

public:
    enum class Font { callout, calloutSemibold, headline, headlineSemibold, cardLabel };

    MacTextLabel(const QString& text, Font font, const MacPaletteColour& colour, QWidget* parent = nullptr);

    // Lets the text be selected with the pointer and wraps it at the width it is given.
    MacTextLabel& selectable();
    MacTextLabel& wrapping();
    // Cuts a single line at its end when the width is short.
    MacTextLabel& elided();
    // A size (points at UI scale 1) and weight of its own in place of the font's.
    MacTextLabel& sized(qreal points, QFont::Weight weight);
    // The size stays as given whatever the UI scale.
    MacTextLabel& unscaled();
    // Extra room between letters, in points.
    MacTextLabel& tracked(qreal points);

    void setColour(const MacPaletteColour& colour);
    void setText(const QString& text);
    const MacPaletteColour& colour() const { return m_colour; }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    qreal m_points;
    QFont::Weight m_weight;
    MacPaletteColour m_colour;
    qreal m_tracking = 0;
    bool m_elided = false;
    bool m_unscaled = false;
};
