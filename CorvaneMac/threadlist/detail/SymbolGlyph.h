#pragma once

#include "design/MacPalette.h"

#include <QWidget>

// A symbol drawn in a palette colour on a square of a fixed number of points, or of a size that
// follows the UI scale; hidden from accessibility as the images of the thread list are.
class SymbolGlyph final : public QWidget {
    Q_OBJECT

public:
    SymbolGlyph(const QString& name, qreal points, const MacPaletteColour& colour, bool scaled = false,
                QWidget* parent = nullptr);

    void setSymbol(const QString& name, qreal points);
    const QString& symbol() const { return m_name; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_points;
    MacPaletteColour m_colour;
    bool m_scaled;
    double m_scale = 1;
    QColor m_ink;
};
