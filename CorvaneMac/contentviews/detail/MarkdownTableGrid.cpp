/*
 * Measures a table once and paints the exposed part of it from the stored results. setTable() runs
 * measure() when the cells or the column count change, but not for new colours or a new radius
 * alone. measure() fills the lists of faces, advances and edges that the size hint and the
 * painting read. Those lists are indexed in step with m_cells, so the cells must not change
 * without a new measure().
 */
#include "contentviews/detail/MarkdownTableGrid.h"

#include "contentviews/StyledTextFormat.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

MarkdownTableGrid::MarkdownTableGrid(QWidget* parent)
    : QWidget(parent)
{
}

void MarkdownTableGrid::setTable(QList<MacStyledText> cells, qsizetype columns, const Colours& colours,
                                 qreal clipRadius)
{
    m_colours = colours;
    m_clipRadius = clipRadius;
    if (cells != m_cells || columns != m_columns) {
        m_cells = std::move(cells);
        m_columns = columns;
        measure();
    }
    updateGeometry();
    update();
}

int MarkdownTableGrid::faceOf(const MacStyledRun& run)
{
    QFont font = qFont(run.font);
    font.setUnderline(run.underline);
    font.setStrikeOut(run.strikethrough);
    for (qsizetype known = 0; known < m_faces.size(); ++known) {
        if (m_faces[known].font == font)
            return int(known);
    }
    const QFontMetricsF metrics(font);
    m_faces.append({font, metrics, metrics.ascent(), metrics.descent()});
    return int(m_faces.size() - 1);
}

void MarkdownTableGrid::measure()
{
    m_faces.clear();
    m_runFaces.clear();
    m_runAdvances.clear();
    m_cellFirstRun.clear();
    QList<qreal> widths(m_columns, 0);
    m_rowTop.clear();
    m_rowBaseline.clear();
    qreal top = 0;
    for (qsizetype row = 0; row < rowCount(); ++row) {
        if (row > 0)
            top += DividerHeight;
        qreal ascent = 0;
        qreal descent = 0;
        for (qsizetype column = 0; column < m_columns; ++column) {
            // Noted before the cell's runs are appended, so a cell without runs gets the index of
            // the next run.
            m_cellFirstRun.append(m_runFaces.size());
            qreal width = 0;
            for (const MacStyledRun& run : cell(row, column).runs()) {
                const int face = faceOf(run);
                const qreal advance = m_faces[face].metrics.horizontalAdvance(run.text);
                m_runFaces.append(face);
                m_runAdvances.append(advance);
                width += advance;
                ascent = std::max(ascent, m_faces[face].ascent);
                descent = std::max(descent, m_faces[face].descent);
            }
            // Text 40.3 wide gives a column of 41 + 16 = 57.
            widths[column] = std::max(widths[column], std::ceil(width) + 2 * CellPaddingX);
        }
        // No run set an ascent, as when every cell is empty: the widget's own font gives the row
        // its height.
        if (ascent == 0) {
            const QFontMetricsF empty(font());
            ascent = empty.ascent();
            descent = empty.descent();
        }
        m_rowTop.append(top);
        m_rowBaseline.append(CellPaddingY + ascent);
        // Ascent 12.2 and descent 3.1 make a row of 16 + 10 = 26, so from top 0 the next row
        // starts at 27, after its divider.
        top += std::ceil(ascent + descent) + 2 * CellPaddingY;
    }
    m_cellFirstRun.append(m_runFaces.size());
    m_rowTop.append(top);
    m_columnLeft = {0};
    for (const qreal width : widths)
        m_columnLeft.append(m_columnLeft.last() + width);
}

QRectF MarkdownTableGrid::cellRect(qsizetype row, qsizetype column) const
{
    // The next row's top lies past its divider; the closing entry after the last row has none to
    // take off.
    const qreal bottom = row + 1 < rowCount() ? m_rowTop[row + 1] - DividerHeight : m_rowTop[row + 1];
    return QRectF(m_columnLeft[column], m_rowTop[row], m_columnLeft[column + 1] - m_columnLeft[column],
                  bottom - m_rowTop[row]);
}

QColor MarkdownTableGrid::rowBackground(qsizetype row) const
{
    if (row == 0)
        return m_colours.header;
    // Row 1 is body row 0 and stays clear; row 2 is body row 1 and is tinted.
    return (row - 1) % 2 == 1 ? m_colours.oddRow : QColor(Qt::transparent);
}

QSize MarkdownTableGrid::sizeHint() const
{
    // Before a table with columns is set the edge lists may be empty, and last() needs an element.
    if (m_columns == 0)
        return {0, 0};
    return {int(std::ceil(m_columnLeft.last())), int(std::ceil(m_rowTop.last()))};
}

QRectF MarkdownTableGrid::clipArea() const
{
    // The scroll area's viewport, in this widget's coordinates.
    const QWidget* viewport = parentWidget();
    // Scrolled 30 to the right, the widget sits at x = -30, so the clip starts at x = 30 and the
    // rounded corners stay with the viewport.
    return viewport ? QRectF(QPointF(-pos()), QSizeF(viewport->size())) : QRectF(rect());
}

void MarkdownTableGrid::paintEvent(QPaintEvent* event)
{
    if (m_columns == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(clipArea(), m_clipRadius, m_clipRadius);
    painter.setClipPath(clip);
    const QRectF exposed = event->rect();
    const qreal gridWidth = m_columnLeft.last();
    // The rows and columns that reach into the exposed area.
    const qsizetype firstRow =
        std::max<qsizetype>(0, std::upper_bound(m_rowTop.begin(), m_rowTop.end(), exposed.top()) - m_rowTop.begin() - 1);
    // The last left edge at or before the exposed one: with edges 0, 57, 120 and an exposed left
    // of 60, the search stops at index 2 and column 1 is first.
    const qsizetype firstColumn = std::max<qsizetype>(
        0, std::upper_bound(m_columnLeft.begin(), m_columnLeft.end(), exposed.left()) - m_columnLeft.begin() - 1);
    // Equality counts: an area that ends exactly at a row's top still holds the divider above it,
    // which is painted with that row.
    for (qsizetype row = firstRow; row < rowCount() && m_rowTop[row] <= exposed.bottom(); ++row) {
        const QRectF cells = cellRect(row, 0);
        if (row > 0)
            painter.fillRect(QRectF(0, m_rowTop[row] - DividerHeight, gridWidth, DividerHeight), m_colours.divider);
        painter.fillRect(QRectF(0, cells.top(), gridWidth, cells.height()), rowBackground(row));
        for (qsizetype column = firstColumn; column < m_columns && m_columnLeft[column] <= exposed.right(); ++column)
            paintCell(painter, row, column);
    }
}

void MarkdownTableGrid::paintCell(QPainter& painter, qsizetype row, qsizetype column) const
{
    const qsizetype index = row * m_columns + column;
    const QList<MacStyledRun>& runs = m_cells[index].runs();
    // All runs of the row share this baseline, so fonts of different sizes line up.
    const qreal baseline = m_rowTop[row] + m_rowBaseline[row];
    qreal x = m_columnLeft[column] + CellPaddingX;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const qsizetype run = m_cellFirstRun[index] + i;
        const Face& face = m_faces[m_runFaces[run]];
        const qreal advance = m_runAdvances[run];
        if (runs[i].background)
            painter.fillRect(QRectF(x, baseline - face.ascent, advance, face.ascent + face.descent),
                             qColour(*runs[i].background));
        painter.setFont(face.font);
        painter.setPen(qColour(runs[i].foreground));
        painter.drawText(QPointF(x, baseline), runs[i].text);
        x += advance;
    }
}
