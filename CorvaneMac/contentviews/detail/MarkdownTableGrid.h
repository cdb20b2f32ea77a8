#pragma once

#include "content/MacStyledText.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QWidget>

// The cells of a message's table painted as one grid: the header row, then each body row after a
// 1 pt divider, every other body row tinted. A column is as wide as its widest cell, a row as tall
// as its tallest; a cell's text stays on one line at the cell's leading edge. Everything is
// measured once per table; painting visits only the cells in the area being drawn. Clipped to
// the rounded inside of the frame around its scroll area.
class MarkdownTableGrid final : public QWidget {
    Q_OBJECT

public:
    static constexpr int CellPaddingX = 8;
    static constexpr int CellPaddingY = 5;
    static constexpr int DividerHeight = 1;

    struct Colours {
        QColor header;   // the header row's background
        QColor divider;  // before each body row
        QColor oddRow;   // the background of body rows 1, 3, 5, …
        friend bool operator==(const Colours&, const Colours&) = default;
    };

    explicit MarkdownTableGrid(QWidget* parent = nullptr);

    // Cells row by row, the header row first; every row has `columns` cells.
    void setTable(QList<MacStyledText> cells, qsizetype columns, const Colours& colours, qreal clipRadius);

    qsizetype columnCount() const { return m_columns; }
    qsizetype rowCount() const { return m_columns ? m_cells.size() / m_columns : 0; }  // header included
    const MacStyledText& cell(qsizetype row, qsizetype column) const { return m_cells[row * m_columns + column]; }
    // Row 0 is the header; the rectangle spans the cell's padding.
    QRectF cellRect(qsizetype row, qsizetype column) const;
    // The background a row is drawn on: none (transparent) for even body rows.
    QColor rowBackground(qsizetype row) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Face {
        QFont font;
        QFontMetricsF metrics;
        qreal ascent = 0;
        qreal descent = 0;
    };

    int faceOf(const MacStyledRun& run);
    void measure();
    void paintCell(QPainter& painter, qsizetype row, qsizetype column) const;
    QRectF clipArea() const;

    QList<MacStyledText> m_cells;
    qsizetype m_columns = 0;
    Colours m_colours;
    qreal m_clipRadius = 0;
    // The fonts of the runs, each measured once, and per run (in cell order) its face and advance.
    QList<Face> m_faces;
    QList<int> m_runFaces;
    QList<qreal> m_runAdvances;
    QList<qsizetype> m_cellFirstRun;  // per cell, its first run's index
    QList<qreal> m_columnLeft;        // per column and one past the last: left edges
    QList<qreal> m_rowTop;            // per row and one past the last: tops of the cells
    QList<qreal> m_rowBaseline;       // per row: the text's baseline from the row's top
};
