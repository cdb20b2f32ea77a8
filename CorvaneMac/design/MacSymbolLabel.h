#pragma once

#include "design/MacControlState.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

// A symbol followed by a text on one line, both in one colour: a palette colour, or the theme's
// accent ink when the theme uses accent colours (ink otherwise). The text is cut at its end when
// the width is short. Assistive technologies read the text alone, as static text; the symbol is
// decoration.
class MacSymbolLabel final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        qreal points = 12;
        QFont::Weight weight = QFont::Normal;
        qreal spacing = 6;
        // Sizes follow the UI scale.
        bool scaled = true;
    };

    MacSymbolLabel(const QString& symbol, const QString& text, Look look, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    const QString& text() const { return m_text; }
    void setSymbol(const QString& symbol);
    void setText(const QString& text);
    // The colour of both; the secondary ink unless set.
    void setColour(const MacPaletteColour& colour);
    void setAccentInk();
    // The colour drawn now.
    QColor shownColour() const { return m_shown; }
    const QFont& shownFont() const { return m_font; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    qreal symbolSide() const;
    qreal spacing() const;

    QString m_symbol;
    QString m_text;
    Look m_look;
    std::optional<MacPaletteColour> m_colour = MacPalette::inkSecondary;
    MacControlEnvironment m_environment;
    QFont m_font;
    QColor m_shown;
    QPixmap m_image;
};
