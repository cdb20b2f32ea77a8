#pragma once

#include "design/MacPalette.h"

#include <QHash>
#include <QLabel>

#include <optional>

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
    // Wraps the text at the width it is given; at most `lines` lines are shown (0: all).
    MacTextLabel& wrapping(int lines = 0);
    // Cuts a single line at `mode` (its end or its middle) when the width is short.
    MacTextLabel& elided(Qt::TextElideMode mode = Qt::ElideRight);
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
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    qreal m_points;
    QFont::Weight m_weight;
    MacPaletteColour m_colour;
    qreal m_tracking = 0;
    std::optional<Qt::TextElideMode> m_elide;
    int m_lines = 0;
    bool m_unscaled = false;
    // Heights by width: layouts ask again and again, and each answer lays out text.
    mutable QHash<int, int> m_heightForWidth;
};
