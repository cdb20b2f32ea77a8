#pragma once

#include "design/MacControlState.h"
#include "design/MacMonospacedDigits.h"
#include "design/MacPaletteAliases.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

// How a symbol tag is drawn: sizes in points (multiplied by the UI scale when `scaled`), the text's
// weight and font design, and its padding on an optional fill.
struct SymbolTagLook {
    qreal symbolPoints = 0;
    qreal textPoints = 0;
    QFont::Weight weight = QFont::DemiBold;
    // Every digit one advance wide, so a counting number keeps its width.
    bool monospacedDigits = false;
    // The monospaced design of the system font for the whole text.
    bool monospacedFont = false;
    qreal spacing = 4;
    qreal horizontalPadding = 0;
    qreal verticalPadding = 0;
    // The fill's corner radius; none makes it a capsule.
    std::optional<qreal> cornerRadius = std::nullopt;
    bool scaled = false;

    // A symbol alone, `points` high.
    static constexpr SymbolTagLook symbol(qreal points, bool scaled = false)
    {
        return {.symbolPoints = points, .scaled = scaled};
    }
};

// A palette colour at an opacity.
struct PaletteTint {
    MacPaletteColour colour;
    qreal opacity = 1;

    friend bool operator==(const PaletteTint&, const PaletteTint&) = default;
};

// A symbol and a text side by side in one colour, on a fill when one is given: the badges, chips,
// counters and one-line notes of the attention views. Either part may be absent. Screen readers read
// its text as static text; a tag without text is decoration they pass over. Paints from what its
// setters and the environment cached.
class SymbolTag final : public QWidget {
    Q_OBJECT

public:
    explicit SymbolTag(SymbolTagLook look, QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    void setText(const QString& text);
    void setInk(PaletteTint ink);
    void setFill(std::optional<PaletteTint> fill);

    const QString& symbol() const { return m_symbol; }
    const QString& text() const { return m_text; }
    // The colours of the last refresh, as drawn.
    QColor inkColour() const { return m_inkColour; }
    QColor fillColour() const { return m_fillColour; }
    // The text's font in force (UI scale applied).
    const QFont& font() const { return m_font; }
    qreal horizontalPadding() const { return m_padding.width(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void measureText();

    const SymbolTagLook m_look;
    QString m_symbol;
    QString m_text;
    PaletteTint m_ink{MacContentPalette::ink};
    std::optional<PaletteTint> m_fill;
    MacControlEnvironment m_environment;
    QColor m_inkColour;
    QColor m_fillColour = Qt::transparent;
    QPixmap m_symbolPixmap;
    QFont m_font;
    std::optional<MacMonospacedDigits> m_digits;
    QSizeF m_padding;
    qreal m_symbolSide = 0;
    qreal m_textWidth = 0;
};
