#include "contentviews/MacThreadMarkdownView.h"

#include "content/MacMarkdownParser.h"
#include "contentviews/MacMarkdownCodeBlock.h"
#include "contentviews/MacMarkdownRowsView.h"
#include "contentviews/MacMarkdownRule.h"
#include "contentviews/MacMarkdownTableView.h"
#include "contentviews/MacSelectableText.h"
#include "contentviews/StyledTextFormat.h"
#include "contentviews/detail/MarkdownTableGrid.h"
#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int BlockSpacing = 7;  // fixed: not scaled
constexpr int ListLeading = 2;
constexpr int QuotePadding = 2;
constexpr qreal QuoteBarWidth = 2.5;
constexpr qreal QuoteBarRadius = 1.5;

template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

}  // namespace

MacThreadMarkdownView::MacThreadMarkdownView(MacThreadMarkdownInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_stack(new QVBoxLayout(this))
{
    registerAccessibleInterface<MacThreadMarkdownView, GroupAccessible>();
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(BlockSpacing);
    MacEnvironment::observe(this, [this] { refresh(); });
}

void MacThreadMarkdownView::setInputs(MacThreadMarkdownInputs inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    refresh();
}

void MacThreadMarkdownView::refresh()
{
    m_style = MacMarkdownStyle::of(m_inputs.textColor, m_inputs.isUserBubble, m_inputs.baseFontSize,
                                   MacControlEnvironment::of(this));
    if (m_drawn && m_drawn->first == m_inputs.text && m_drawn->second == m_style)
        return;
    m_drawn.emplace(m_inputs.text, m_style);
    showBlocks();
}

void MacThreadMarkdownView::showBlocks()
{
    ++m_redraws;
    const QList<MacMarkdownBlock> blocks = MacMarkdownParser::blocks(m_inputs.text);
    QStringList spoken;
    for (qsizetype position = 0; position < blocks.size(); ++position) {
        const QString said = showBlock(position, blocks[position]);
        if (!said.isEmpty())
            spoken.append(said);
    }
    while (m_blockViews.size() > blocks.size())
        delete m_blockViews.takeLast();
    setAccessibleName(spoken.join(u'\n'));
    updateGeometry();
}

template <typename View>
View* MacThreadMarkdownView::viewAt(qsizetype position)
{
    if (position < m_blockViews.size()) {
        if (auto* kept = qobject_cast<View*>(m_blockViews[position]))
            return kept;
    }
    auto* made = new View(this);
    m_stack->insertWidget(int(position), made);
    if (position < m_blockViews.size()) {
        delete m_blockViews[position];
        m_blockViews[position] = made;
    } else {
        m_blockViews.append(made);
    }
    return made;
}

QString MacThreadMarkdownView::showBlock(qsizetype position, const MacMarkdownBlock& block)
{
    const MacMarkdownStyle& s = m_style;
    return std::visit(
        Overloaded{
            [&](const MacMarkdownBlock::Heading& heading) {
                auto* text = viewAt<MacSelectableText>(position);
                text->setInsets(QMargins(0, s.headingSpaceAbove(heading.level), 0, 0));
                text->setText(s.styled(heading.text, s.headingSize(heading.level), s.headingWeight(heading.level)), 0);
                return text->text().plainText();
            },
            [&](const MacMarkdownBlock::Paragraph& paragraph) {
                auto* text = viewAt<MacSelectableText>(position);
                text->setInsets({});
                text->setText(s.styled(paragraph.text, s.bodySize, MacFontWeight::regular), s.scaled(2.5));
                return text->text().plainText();
            },
            [&](const MacMarkdownBlock::CodeBlock& code) {
                viewAt<MacMarkdownCodeBlock>(position)->setBlock(code.language, code.code, s);
                return code.code;
            },
            [&](const MacMarkdownBlock::BulletList& list) { return showList(position, list.items); },
            [&](const MacMarkdownBlock::NumberedList& list) { return showList(position, list.items); },
            [&](const MacMarkdownBlock::Blockquote& quote) { return showQuote(position, quote.lines); },
            [&](const MacMarkdownBlock::Table& table) { return showTable(position, table); },
            [&](const MacMarkdownBlock::Rule&) {
                viewAt<MacMarkdownRule>(position)->setColour(
                    s.bySide(withOpacity(s.textColor, 0.25), s.palette(MacContentPalette::separator)));
                return QString();
            },
        },
        block.value);
}

QString MacThreadMarkdownView::showList(qsizetype position, const QList<MacMarkdownListItem>& items)
{
    const MacMarkdownStyle& s = m_style;
    QList<MacMarkdownRowsView::Row> rows;
    QStringList spoken;
    // A bullet, or a task's box: filled when done.
    const auto markOf = [&s](const MacMarkdownListItem& item) -> MacMarkdownRowsView::Mark {
        if (!item.checked)
            return MacMarkdownRowsView::TextMark{u"\u2022"_s, macFont(s.bodySize, QFont::Bold),
                                                 withOpacity(s.textColor, 0.75), s.scaled(10), Qt::AlignHCenter};
        if (*item.checked)
            return MacMarkdownRowsView::SymbolMark{u"checkmark.square.fill"_s, s.scaled(11),
                                                   s.bySide(s.textColor, s.palette(MacContentPalette::positive)),
                                                   s.scaled(13)};
        return MacMarkdownRowsView::SymbolMark{u"square"_s, s.scaled(11), withOpacity(s.textColor, 0.65),
                                               s.scaled(13)};
    };
    for (const MacMarkdownListItem& item : items) {
        rows.append({s.styled(item.text, s.bodySize, MacFontWeight::regular), markOf(item)});
        spoken.append(rows.last().text.plainText());
    }
    viewAt<MacMarkdownRowsView>(position)->setRows(rows, {s.scaled(4), s.scaled(6), ListLeading, 0, s.scaled(2)});
    return spoken.join(u'\n');
}

QString MacThreadMarkdownView::showList(qsizetype position, const QList<MacMarkdownNumberedItem>& items)
{
    const MacMarkdownStyle& s = m_style;
    QList<MacMarkdownRowsView::Row> rows;
    QStringList spoken;
    for (const MacMarkdownNumberedItem& item : items) {
        const QString number = QString::number(item.number) + u'.';
        rows.append({s.styled(item.text, s.bodySize, MacFontWeight::regular),
                     MacMarkdownRowsView::TextMark{number, macFont(s.numberSize(), QFont::DemiBold),
                                                   withOpacity(s.textColor, 0.75), s.scaled(16), Qt::AlignRight}});
        spoken.append(number + u' ' + rows.last().text.plainText());
    }
    viewAt<MacMarkdownRowsView>(position)->setRows(rows, {s.scaled(4), s.scaled(6), 0, 0, s.scaled(2)});
    return spoken.join(u'\n');
}

QString MacThreadMarkdownView::showQuote(qsizetype position, const QStringList& lines)
{
    const MacMarkdownStyle& s = m_style;
    const MacTheme& theme = s.environment.theme;
    const QColor bar = s.bySide(withOpacity(s.textColor, 0.45),
                                theme.accentColours ? withOpacity(s.environment.colour(theme.swatches.accent), 0.75)
                                                    : s.palette(MacContentPalette::muted, 0.55));
    const MacStyledText text =
        s.styled(lines.join(u'\n'), s.quoteSize(), MacFontWeight::regular, withOpacity(s.textColor, 0.86));
    viewAt<MacMarkdownRowsView>(position)->setRows({{text, MacMarkdownRowsView::BarMark{bar, QuoteBarWidth, QuoteBarRadius}}},
                                                    {0, s.scaled(8), 0, QuotePadding, s.scaled(2)});
    return text.plainText();
}

QString MacThreadMarkdownView::showTable(qsizetype position, const MacMarkdownBlock::Table& table)
{
    auto* view = viewAt<MacMarkdownTableView>(position);
    view->setTable(table.headers, table.rows, m_style);
    const MarkdownTableGrid& grid = *view->grid();
    QStringList spoken;
    for (qsizetype row = 0; row < grid.rowCount(); ++row) {
        QStringList cells;
        for (qsizetype column = 0; column < grid.columnCount(); ++column)
            cells.append(grid.cell(row, column).plainText());
        spoken.append(cells.join(u", "_s));
    }
    return spoken.join(u'\n');
}
