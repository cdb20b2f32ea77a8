/*
 * Styles the cells of a table, passes them to the grid as one flat list and paints the outline
 * around the scroller that holds the grid. Each call of setTable replaces all cells together with
 * the grid's colours; only the border colour is kept here, for paintEvent.
 */
#include "contentviews/MacMarkdownTableView.h"

#include "contentviews/detail/MarkdownTableGrid.h"
#include "contentviews/detail/SidewaysScroller.h"
#include "design/ControlPainting.h"
#include "design/MacPaletteAliases.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr qreal CornerRadius = 7;
constexpr int BorderWidth = 1;

}  // namespace

MacMarkdownTableView::MacMarkdownTableView(QWidget* parent)
    : QWidget(parent)
    , m_grid(new MarkdownTableGrid)
{
    m_scroller = new SidewaysScroller(m_grid, this);
    auto* frame = new QVBoxLayout(this);
    // The scroller sits inside the outline, so that neither the grid nor the bar covers it.
    frame->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    frame->addWidget(m_scroller);
}

void MacMarkdownTableView::setTable(const QStringList& headers, const QList<QStringList>& rows,
                                    const MacMarkdownStyle& style)
{
    const double size = style.tableSize();
    QList<MacStyledText> cells;
    cells.reserve((rows.size() + 1) * headers.size());
    for (const QString& header : headers)
        cells.append(style.styled(header, size, MacFontWeight::semibold));
    // The list carries no row ends, only the column count passed with it, so each row should hold
    // as many cells as there are headers. With 3 columns, index 3 is the first body cell.
    for (const QStringList& row : rows) {
        for (const QString& cell : row)
            cells.append(style.styled(cell, size, MacFontWeight::regular));
    }
    const MacMarkdownStyle& s = style;
    // The grid lies 1 inside the outline, so its corners get a radius of 7 - 1 = 6 and follow the
    // outline's curve.
    m_grid->setTable(std::move(cells), headers.size(),
                     {s.bySide(s.black(0.18), s.palette(MacContentPalette::ink, 0.06)),
                      s.bySide(s.white(0.22), s.palette(MacContentPalette::separator)),
                      s.bySide(s.black(0.08), s.palette(MacContentPalette::ink, 0.025))},
                     CornerRadius - BorderWidth);
    m_border = s.bySide(s.white(0.22), s.palette(MacContentPalette::separator));
    m_scroller->setBarInk(s.isUserBubble ? std::optional(s.textColor) : std::nullopt);
    // Comes after the grid has its new cells, which change its size.
    m_scroller->contentResized();
    update();
}

void MacMarkdownTableView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::strokeInside(painter, rect(), CornerRadius, m_border, BorderWidth);
}
