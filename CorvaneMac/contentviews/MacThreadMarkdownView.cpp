/*
 * Keeps a message's markdown as a stack of widgets between two paging controls. Input and
 * environment changes meet in refresh(), which works out the style and then either stops, has the
 * text prepared, or draws. Preparation turns the text into portions, in place or on another
 * thread, and hands them to adopt(), which calls refresh() again so that the drawing follows.
 * Drawing and paging both build through showPortion(), with m_building as scratch state for
 * viewAt(), and finish in shownChanged(). m_first and m_shown describe the window of portions on
 * screen, and the stack's order must match them, since insert positions are counted from m_shown.
 */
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
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "platform/OffMainThread.h"
#include "platform/StringTable.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int BlockSpacing = 7;  // fixed: not scaled
// For bullet and task lists only: numbered lists pass 0 in the same place.
constexpr int ListLeading = 2;
constexpr int QuotePadding = 2;
constexpr qreal QuoteBarWidth = 2.5;
constexpr qreal QuoteBarRadius = 1.5;
constexpr qreal ControlPoints = 11;

// "Show more" and "Show earlier": their label alone, in the colour of the message's links.
MacButtonStyle controlStyle(const QColor& label)
{
    // The colour is captured by value, so a new link colour needs a new style from
    // restyleControls(). The button state is ignored: the label looks the same when hovered or
    // pressed.
    return [label](const MacButtonState&, const MacControlEnvironment& environment) {
        MacButtonFace face;
        face.font = environment.font(ControlPoints, QFont::DemiBold);
        face.label = label;
        return face;
    };
}

// Joins several lambdas into one visitor for std::visit. No lambda in showBlock() is generic, so a
// block type without a lambda of its own fails to compile instead of being skipped.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

}  // namespace

MacThreadMarkdownView::MacThreadMarkdownView(MacThreadMarkdownInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_stack(new QVBoxLayout(this))
    , m_earlier(new MacButton(localized("Show earlier"), controlStyle({}), this))
    , m_more(new MacButton(localized("Show more"), controlStyle({}), this))
{
    registerAccessibleInterface<MacThreadMarkdownView, GroupAccessible>();
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(BlockSpacing);
    m_earlier->setObjectName(u"markdown-show-earlier"_s);
    m_more->setObjectName(u"markdown-show-more"_s);
    // Hidden controls take no room and no spacing in the stack.
    m_stack->addWidget(m_earlier, 0, Qt::AlignLeft);
    // Stays last in the stack: block views are inserted at counted positions ahead of it, which
    // push it down.
    m_stack->addWidget(m_more, 0, Qt::AlignLeft);
    m_earlier->hide();
    m_more->hide();
    connect(m_earlier, &QAbstractButton::clicked, this, &MacThreadMarkdownView::showEarlier);
    connect(m_more, &QAbstractButton::clicked, this, &MacThreadMarkdownView::showMore);
    MacEnvironment::observe(this, [this] { refresh(); });
}

MacThreadMarkdownView::~MacThreadMarkdownView()
{
    // Cancelling need not stop work already running; prepareAway() holds only a QPointer to the
    // view and finds it null afterwards.
    m_preparationTask.cancel();
    releaseOffMainThread(std::move(m_portions));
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
    // Worked out before any test, since the environment may have changed while the text did not.
    // If a preparation is under way, the style stored here is the one its result is drawn with.
    m_style = MacMarkdownStyle::of(m_inputs.textColor, m_inputs.isUserBubble, m_inputs.baseFontSize,
                                   MacControlEnvironment::of(this));
    if (m_drawn && m_drawn->first == m_inputs.text && m_drawn->second == m_style)
        return;
    // Portions of another text can't be drawn, so the views on screen stay until the new ones
    // arrive. A text already in preparation is not started again, or repeated theme or scale
    // changes would keep restarting a long parse.
    if (m_prepared != m_inputs.text) {
        if (m_preparing != m_inputs.text)
            prepare();
        return;
    }
    // Noted before drawing, so that a refresh() arriving during showBlocks() with the same text
    // and style stops at the test above.
    m_drawn.emplace(m_inputs.text, m_style);
    showBlocks();
}

void MacThreadMarkdownView::prepare()
{
    const QString text = m_inputs.text;
    // Outdates earlier runs even if they finish despite being cancelled: prepareAway() compares
    // its own serial with this one.
    ++m_preparation;
    m_preparationTask.cancel();
    // Counted in UTF-16 units, limit included: 32,768 are parsed here, 32,769 on another thread.
    // In place, adopt() and the drawing are done before prepare() returns.
    if (text.size() <= ParsedInPlaceUpTo) {
        m_preparing.reset();
        return adopt(text, MarkdownPortions(MacMarkdownParser::blocks(text)));
    }
    m_preparing = text;
    m_preparationTask = AsyncTask::start("markdown preparation",
                                         [self = QPointer(this), serial = m_preparation, text](CancelToken token) {
                                             return prepareAway(self, serial, text, std::move(token));
                                         });
}

// Static, with its arguments by value: they live in the coroutine's frame and outlast both the
// caller and the view. Only `self` leads back to the view, and it must be tested after the wait
// before it is used.
QCoro::Task<> MacThreadMarkdownView::prepareAway(QPointer<MacThreadMarkdownView> self, quint64 serial, QString text,
                                                 CancelToken token)
{
    auto work = [text] {
        // Parsing and cutting both happen in the worker. The link search starts once they are done
        // and as a job of its own, so the portions don't wait for it.
        MarkdownPortions portions(MacMarkdownParser::blocks(text));
        // The message's menu lists its links: found here, they are at hand when it opens.
        QThreadPool::globalInstance()->start([text] { MacMarkdownParser::links(text); });
        return portions;
    };
    MarkdownPortions portions = co_await runOffMainThread(std::move(work));
    // During the wait the view may have been destroyed or a later prepare() begun. The null test
    // comes first because the serial is read through `self`. Unwanted portions are also freed away
    // from this thread.
    if (!self || self->m_preparation != serial || token.isCancelled()) {
        releaseOffMainThread(std::move(portions));
        co_return;
    }
    self->m_preparing.reset();
    self->adopt(text, std::move(portions));
}

void MacThreadMarkdownView::adopt(const QString& text, MarkdownPortions portions)
{
    // Must be set before refresh(), which would otherwise find the text unprepared and call
    // prepare() again, without end for a short text. It changes together with m_portions, since
    // refresh() takes it as the name of what they hold.
    m_prepared = text;
    // A long message's blocks take long to free.
    releaseOffMainThread(std::exchange(m_portions, std::move(portions)));
    refresh();
}

void MacThreadMarkdownView::showBlocks()
{
    ++m_redraws;
    restyleControls();
    // The portions shown stay as they were, as far as the text still has them.
    const qsizetype count = m_portions.count();
    // Keeps as many portions as were shown, at least one if there are any, and moves the window
    // back when the text has become shorter. With portions 7 to 9 shown and only 5 left, wanted is
    // 3 and m_first becomes 2, so 2 to 4 are shown. With 2 left, m_first is 0 and the loop stops
    // after two slots.
    const qsizetype wanted = count == 0 ? 0 : std::clamp<qsizetype>(m_shown.size(), 1, ShownPortions);
    m_first = std::clamp<qsizetype>(m_first, 0, std::max<qsizetype>(0, count - wanted));
    QList<ShownPortion> before = std::exchange(m_shown, {});
    for (qsizetype slot = 0; slot < std::min(wanted, count - m_first); ++slot) {
        // Views are handed on by slot, not by portion number. Taking them out of `before` leaves
        // there only the views of slots no longer filled, which are deleted below. m_shown grows
        // as the loop runs, so stackIndexAfter(slot) counts just the portions already rebuilt.
        QList<QWidget*> kept = slot < before.size() ? std::exchange(before[slot].views, {}) : QList<QWidget*>();
        m_shown.append(showPortion(m_first + slot, std::move(kept), stackIndexAfter(slot)));
    }
    for (const ShownPortion& gone : std::as_const(before))
        qDeleteAll(gone.views);
    shownChanged();
}

void MacThreadMarkdownView::showMore()
{
    if (m_shown.isEmpty() || lastShownPortion() + 1 >= m_portions.count())
        return;
    // Where "Show more" was in the list the message scrolls in, for the portion that takes its place.
    QScrollArea* list = nullptr;
    for (QWidget* above = parentWidget(); above && !list; above = above->parentWidget())
        list = qobject_cast<QScrollArea*>(above);
    // Measured before anything is inserted or removed, as the new portion pushes the control down.
    const int moreAt = list ? m_more->mapTo(list->viewport(), QPoint()).y() : 0;
    m_shown.append(showPortion(lastShownPortion() + 1, {}, stackIndexAfter(m_shown.size())));
    // Past ShownPortions the window moves on by one: with 0 to 2 shown, portion 3 is appended,
    // portion 0 deleted and m_first becomes 1. m_first and m_shown must change together, because
    // lastShownPortion() is computed from both.
    const bool slides = m_shown.size() > ShownPortions;
    if (slides) {
        qDeleteAll(m_shown.takeFirst().views);
        ++m_first;
    }
    shownChanged();
    // What went above would pull the new portion up, out of sight: it stays where the control was.
    if (slides && list && !m_shown.constLast().views.isEmpty()) {
        // The pending layout requests are carried out now, since the new view's position is wrong
        // until the stack has been laid out. If the control was at 500 and the new portion is now
        // at 200, the scroll value drops by 300 and the portion moves down to 500.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int nowAt = m_shown.constLast().views.constFirst()->mapTo(list->viewport(), QPoint()).y();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + nowAt - moreAt);
    }
}

void MacThreadMarkdownView::showEarlier()
{
    if (m_shown.isEmpty() || m_first == 0)
        return;
    // The mirror of showMore(): the new portion goes in right after the upper control, and a
    // fourth one drops the last. With 1 to 3 shown, the result is 0 to 2.
    --m_first;
    m_shown.prepend(showPortion(m_first, {}, stackIndexAfter(0)));
    if (m_shown.size() > ShownPortions)
        qDeleteAll(m_shown.takeLast().views);
    shownChanged();
}

int MacThreadMarkdownView::stackIndexAfter(qsizetype shownPortions) const
{
    // Counts views, not portions: with portions of 4 and 6 views, the index after both is 11,
    // where "Show more" stands when only those two are shown.
    int index = 1;  // after "Show earlier"
    for (qsizetype slot = 0; slot < shownPortions; ++slot)
        index += int(m_shown[slot].views.size());
    return index;
}

MacThreadMarkdownView::ShownPortion MacThreadMarkdownView::showPortion(qsizetype portion, QList<QWidget*> kept,
                                                                       int stackIndex)
{
    // `kept` must be the views that already stand in the stack from stackIndex on, in order, or be
    // empty; viewAt() relies on that match. The portion is not yet in m_shown, so the caller has
    // to add the result there and then call shownChanged().
    m_building = {{}, std::move(kept), stackIndex};
    // Showing a view lays out the stack it is in at once: not for every view, only when all are in.
    m_stack->setEnabled(false);
    const QList<MarkdownShownBlock> blocks = m_portions.portion(portion);
    ShownPortion shown;
    for (qsizetype position = 0; position < blocks.size(); ++position) {
        const QString said = showBlock(position, blocks[position]);
        if (!said.isEmpty())
            shown.spoken.append(said);
    }
    // The portion now has fewer blocks than views: with 5 kept and 3 blocks, those at 3 and 4 go.
    // Earlier ones were either reused or deleted by viewAt().
    for (qsizetype position = blocks.size(); position < m_building.kept.size(); ++position)
        delete m_building.kept[position];
    // Empties m_building too, so no pointers to these views linger there after they are deleted.
    shown.views = std::exchange(m_building, {}).views;
    m_stack->setEnabled(true);
    m_stack->invalidate();
    return shown;
}

void MacThreadMarkdownView::shownChanged()
{
    // Rebuilt in full from m_shown, so deleted views drop out of the list. Has to run after every
    // change of m_shown or m_first.
    m_blockViews.clear();
    QStringList spoken;
    for (const ShownPortion& portion : std::as_const(m_shown)) {
        m_blockViews += portion.views;
        spoken += portion.spoken;
    }
    // With nothing shown, lastShownPortion() is one less than m_first and points at no portion,
    // hence the test for empty in both lines.
    m_earlier->setVisible(!m_shown.isEmpty() && m_first > 0);
    m_more->setVisible(!m_shown.isEmpty() && lastShownPortion() + 1 < m_portions.count());
    setAccessibleName(spoken.join(u'\n'));
    updateGeometry();
}

void MacThreadMarkdownView::restyleControls()
{
    m_earlier->setButtonStyle(controlStyle(m_style.linkColor));
    m_more->setButtonStyle(controlStyle(m_style.linkColor));
}

template <typename View>
View* MacThreadMarkdownView::viewAt(qsizetype position)
{
    // To be called once for each block, in order, as the views are appended: position n must
    // become entry n. A view of another type is deleted only after its replacement is inserted
    // before it, so the kept views that follow still stand at stackIndex plus their position.
    Building& building = m_building;
    View* view = position < building.kept.size() ? qobject_cast<View*>(building.kept[position]) : nullptr;
    if (!view) {
        view = new View(this);
        m_stack->insertWidget(building.stackIndex + int(position), view);
        // Now, not on the layout's next turn: the stack places it when it is laid out next.
        view->show();
        if (position < building.kept.size())
            delete std::exchange(building.kept[position], nullptr);
    }
    building.views.append(view);
    return view;
}

QString MacThreadMarkdownView::showBlock(qsizetype position, const MarkdownShownBlock& shown)
{
    const MacMarkdownStyle& s = m_style;
    const MacMarkdownBlock& block = shown.block;
    // Each branch takes one view through viewAt() and returns what is spoken for it as a QString,
    // since std::visit needs one return type.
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
                // The view gets both the whole code of the source block and the part in this
                // portion; only the part is spoken. shown.source must be the index of a code block
                // in m_portions, or std::get throws.
                const auto& whole = std::get<MacMarkdownBlock::CodeBlock>(m_portions.blocks()[shown.source].value);
                viewAt<MacMarkdownCodeBlock>(position)->setBlock(code.language, whole.code, code.code, s);
                return code.code;
            },
            [&](const MacMarkdownBlock::BulletList& list) { return showList(position, list.items); },
            [&](const MacMarkdownBlock::NumberedList& list) { return showList(position, list.items); },
            [&](const MacMarkdownBlock::Blockquote& quote) { return showQuote(position, quote.lines); },
            [&](const MacMarkdownBlock::Table& table) { return showTable(position, table); },
            [&](const MacMarkdownBlock::Rule&) {
                viewAt<MacMarkdownRule>(position)->setColour(
                    s.bySide(withOpacity(s.textColor, 0.25), s.palette(MacContentPalette::separator)));
                // A rule has nothing to say: showPortion() leaves empty strings out, so no blank
                // line gets into the accessible name.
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
        // `checked` has three states: unset is a plain bullet, true a filled box, false an empty
        // one. The unset case must be handled before the value is read.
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
        // The number comes from the item, not from its place in the list. Marked "3.", the item is
        // spoken as "3. text".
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
    // The lines are joined into a single row, so one bar runs beside the whole quote instead of
    // one bar for each line.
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
    // Read only after setTable(), so that the spoken text comes from the grid as the view holds
    // it: a line for each row, its cells parted by commas.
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
