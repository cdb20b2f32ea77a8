#pragma once

#include "design/MacPalette.h"

#include <QHash>
#include <QLabel>

#include <optional>

// A plain text of the views in a system font and a palette colour, kept in step with the
// appearance and, when its size follows the UI scale, with the scale. Its accessible name is its
// text; texts are never read as markup.
class MacTextLabel : public QLabel {
    Q_OBJECT

public:
    // Whether the point size is multiplied by the UI scale (snapped to half points).
    enum class Sizing { fixed, scaled };
    // The views' named fonts, which follow the UI scale.
    enum class Font { callout, calloutSemibold, headline, headlineSemibold, cardLabel };

    MacTextLabel(const QString& text, qreal points, QFont::Weight weight, const MacPaletteColour& colour,
                 Sizing sizing = Sizing::fixed, QWidget* parent = nullptr);
    MacTextLabel(const QString& text, Font font, const MacPaletteColour& colour, QWidget* parent = nullptr);

    // Wraps the text at the width it is given; at most `lines` lines are shown (0: all).
    MacTextLabel& wrapping(int lines = 0);
    // Lets the text be selected with the pointer, and wraps it.
    MacTextLabel& selectable();
    // One line cut at `mode` (its end or its middle) when the width is short.
    MacTextLabel& elided(Qt::TextElideMode mode = Qt::ElideRight);
    // The monospaced design of the system font.
    MacTextLabel& monospaced();
    // Another size (points, before the UI scale when scaled) and weight.
    MacTextLabel& sized(qreal points, QFont::Weight weight);
    // The size stays as given whatever the UI scale.
    MacTextLabel& unscaled();
    // Extra room between letters, in points.
    MacTextLabel& tracked(qreal points);

    void setText(const QString& text);
    void setColour(const MacPaletteColour& colour, qreal opacity = 1);
    const MacPaletteColour& colour() const { return m_colour; }
    QColor shownColour() const { return palette().color(QPalette::WindowText); }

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
    qreal m_opacity = 1;
    Sizing m_sizing;
    qreal m_tracking = 0;
    std::optional<Qt::TextElideMode> m_elide;
    int m_lines = 0;
    bool m_monospaced = false;
    // Heights by width: layouts ask again and again, and each answer lays out text.
    mutable QHash<int, int> m_heightForWidth;
};
