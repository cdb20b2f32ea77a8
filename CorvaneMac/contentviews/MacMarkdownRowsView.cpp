/*
 * Sets texts beside marks and paints the marks. setRows measures the marks through prepare,
 * matches the number of text widgets to the rows and positions them; place is the one source of
 * geometry, shared with resizeEvent and heightForWidth. The text widgets are children that paint
 * themselves, while paintEvent draws the marks in the rectangles kept from the last placement.
 * m_rows, m_marks and m_texts run parallel by index, so they have to change together.
 */
#include "contentviews/MacMarkdownRowsView.h"

#include "contentviews/MacSelectableText.h"
#include "design/ControlPainting.h"
#include "design/MacSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// A symbol sits on the baseline like a capital letter: most of its square above, a little below.
constexpr qreal SymbolAscent = 0.9;

}  // namespace

MacMarkdownRowsView::MacMarkdownRowsView(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MacMarkdownRowsView::setRows(const QList<Row>& rows, const Spacing& spacing)
{
    m_rows = rows;
    m_spacing = spacing;
    m_marks.clear();
    // The marks are measured first, since place reads their metrics.
    for (const Row& row : rows)
        m_marks.append(prepare(row.mark));
    while (m_texts.size() > rows.size())
        delete m_texts.takeLast();
    while (m_texts.size() < rows.size()) {
        auto* text = new MacSelectableText(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        text->show();
        m_texts.append(text);
    }
    for (qsizetype row = 0; row < rows.size(); ++row)
        m_texts[row]->setText(rows[row].text, spacing.lineSpacing);
    // New rows alone bring no resize event, so the texts are placed here for the current width;
    // updateGeometry then lets the parent's layout ask for the new height.
    const Placement placement = place(width());
    m_markRects = placement.marks;
    for (qsizetype row = 0; row < m_texts.size(); ++row)
        m_texts[row]->setGeometry(placement.texts[row]);
    updateGeometry();
    update();
}

// Reduces a mark to the width, ascent and height that place needs. A text mark grows with its
// text: a minimum of 14 and a text 18 wide give 18. A symbol of 10 points gets an ascent of 9. A
// bar brings only its width, as its height comes from the text.
MacMarkdownRowsView::PreparedMark MacMarkdownRowsView::prepare(const Mark& mark)
{
    if (const auto* text = std::get_if<TextMark>(&mark)) {
        const MacMonospacedDigits digits(text->font);
        return {{std::max(text->minimumWidth, digits.width(text->text)), QFontMetricsF(text->font).ascent(),
                 digits.height()},
                digits,
                {}};
    }
    if (const auto* symbol = std::get_if<SymbolMark>(&mark))
        return {{symbol->boxWidth, symbol->points * SymbolAscent, symbol->points}, std::nullopt, {}};
    // Relies on the two checks above: std::get throws if the mark is not a bar.
    return {{std::get<BarMark>(mark).width, 0, 0}, std::nullopt, {}};
}

MacMarkdownRowsView::Placement MacMarkdownRowsView::place(int width) const
{
    Placement placement;
    qreal y = m_spacing.vertical;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const MarkMetrics& mark = m_marks[row].metrics;
        const qreal textX = m_spacing.leading + mark.width + m_spacing.gutter;
        // Rounded down so that the text ends inside the view even after its x is rounded: in a
        // width of 100, a textX of 20.6 gives a text 79 wide from 21 to 100. A view narrower than
        // its marks gives 0, not a negative width.
        const int textWidth = std::max(0, int(std::floor(width - textX)));
        const int textHeight = m_texts[row]->heightForWidth(textWidth);
        qreal rowHeight = textHeight;
        QRectF markRect(m_spacing.leading, y, mark.width, textHeight);
        qreal textY = y;
        if (!std::holds_alternative<BarMark>(m_rows[row].mark)) {
            const qreal baseline = m_texts[row]->firstBaseline(textWidth);
            // A mark that rises higher than the text's first line pushes the text down: ascent 12
            // over baseline 10 shifts it by 2. With ascent 9 the text stays and the mark starts 1
            // lower.
            const qreal shift = std::max<qreal>(0, mark.ascent - baseline);
            textY = y + shift;
            markRect = QRectF(m_spacing.leading, textY + baseline - mark.ascent, mark.width, mark.height);
            // The row ends at the lower of text and mark, so a mark that hangs below a short text
            // does not run into the next row.
            rowHeight = std::max(shift + textHeight, markRect.bottom() - y);
        }
        placement.texts.append(QRect(int(std::round(textX)), int(std::round(textY)), textWidth, textHeight));
        placement.marks.append(markRect);
        y += rowHeight;
        if (row + 1 < m_rows.size())
            y += m_spacing.rows;
    }
    placement.height = y + m_spacing.vertical;
    return placement;
}

int MacMarkdownRowsView::heightForWidth(int width) const
{
    return int(std::ceil(place(width).height));
}

QSize MacMarkdownRowsView::sizeHint() const
{
    int widest = 0;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const qreal textX = m_spacing.leading + m_marks[row].metrics.width + m_spacing.gutter;
        // Rounding textX up leaves each text at least its natural width after place has rounded
        // down, so no row wraps at the hinted width.
        widest = std::max(widest, int(std::ceil(textX)) + m_texts[row]->sizeHint().width());
    }
    return {widest, heightForWidth(widest)};
}

QSize MacMarkdownRowsView::minimumSizeHint() const
{
    // Lets a layout make the view narrower than its hint, as the texts can wrap.
    return {0, 0};
}

void MacMarkdownRowsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const Placement placement = place(width());
    m_markRects = placement.marks;
    for (qsizetype row = 0; row < m_texts.size(); ++row)
        m_texts[row]->setGeometry(placement.texts[row]);
}

void MacMarkdownRowsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype row = 0; row < m_rows.size() && row < m_markRects.size(); ++row)
        paintMark(painter, row);
}

void MacMarkdownRowsView::paintMark(QPainter& painter, qsizetype row) const
{
    const Mark& mark = m_rows[row].mark;
    const QRectF& rect = m_markRects[row];
    if (const auto* text = std::get_if<TextMark>(&mark)) {
        painter.setPen(text->colour);
        // prepare sets the digits for text marks and for no other kind, so they are present here.
        m_marks[row].digits->draw(painter, rect, text->alignment, text->text);
    } else if (const auto* symbol = std::get_if<SymbolMark>(&mark)) {
        const QRectF square(rect.center().x() - symbol->points / 2, rect.top(), symbol->points, symbol->points);
        QPixmap& drawn = m_marks[row].symbol;
        // Drawn at the first paint and again when the pixel ratio differs, as after a move to
        // another screen. A new name, colour or size needs no check, because setRows prepares
        // marks with an empty pixmap.
        if (drawn.isNull() || drawn.devicePixelRatio() != devicePixelRatioF())
            drawn = macTintedSymbol(symbol->name, symbol->colour, symbol->points, devicePixelRatioF());
        // An empty source rectangle stands for the whole pixmap.
        painter.drawPixmap(square, drawn, QRectF());
    } else {
        const BarMark& bar = std::get<BarMark>(mark);
        ControlPainting::fillRounded(painter, rect, bar.radius, bar.colour);
    }
}
