#pragma once

#include "design/MacPalette.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

// A decorative symbol drawn as a glyph of a system font size would be (as tall as the font's
// ascent), in a palette colour, centred in its frame; screen readers pass over it. Its size
// follows the UI scale when asked to.
class MacSymbolGlyph final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        qreal points = 12;
        QFont::Weight weight = QFont::Normal;
        // The frame's width; none: as wide as the symbol.
        qreal frameWidth = 0;
        bool scaled = false;
    };

    MacSymbolGlyph(const QString& symbol, Look look, const MacPaletteColour& colour, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QString m_symbol;
    Look m_look;
    MacPaletteColour m_colour;
    qreal m_side = 0;
    qreal m_frameWidth = 0;
    QPixmap m_image;
};
