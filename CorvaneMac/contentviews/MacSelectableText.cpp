/*
 * Shows styled text that can be selected and copied, drawn from a QTextDocument. setText fills the
 * document; measuring, painting and hit-testing then set its layout width as they need it and
 * record that width in m_laidOutFor, so that the same width is not laid out twice in a row.
 * Heights and baselines are remembered for a few widths, and a change of text, wrapping or insets
 * drops them. The mouse and key handlers work on m_selection, a cursor into the same document.
 */
#include "contentviews/MacSelectableText.h"

#include "content/MarkdownPortions.h"
#include "contentviews/StyledTextFormat.h"
#include "design/AccessibleFactory.h"
#include "platform/StringTable.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace {

// The selection tints the text's background and keeps its colours.
constexpr qreal SelectionOpacity = 0.35;
// A fifth width pushes out the one that was asked for longest ago.
constexpr qsizetype RememberedWidths = 4;

// Line feeds are line separators in the document; a long line's continuations start blocks.
QString withLineFeeds(QString text)
{
    // Paragraph separators stand for the blocks that setText added, not for anything in the text,
    // so a line cut into "a" and "b" is read back as "ab".
    return text.replace(QChar::LineSeparator, u'\n').remove(QChar::ParagraphSeparator);
}

// Where the text's long lines continue on a new line: positions in the plain text, in order.
QList<qsizetype> continuations(QStringView text)
{
    QList<qsizetype> positions;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = MarkdownPortions::lineEnd(text, from);
        if (end == text.size())
            break;
        // A line feed is skipped: one at 5 resumes the search at 6. A cut inside a long line has
        // no character of its own, so a cut at 5 is recorded and the search resumes at 5.
        if (text[end] == u'\n') {
            from = end + 1;
        } else {
            positions.append(end);
            from = end;
        }
    }
    return positions;
}

}  // namespace

MacSelectableText::MacSelectableText(QWidget* parent)
    : QWidget(parent)
    , m_selection(&m_document)
{
    registerAccessibleInterface<MacSelectableText, HiddenAccessible>();
    // A document has a margin by default; at 0 the insets are the only space around the text.
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    setWraps(true);
    setCursor(Qt::IBeamCursor);
    // A click gives the focus that the copy and select-all keys need, while Tab passes over the
    // text.
    setFocusPolicy(Qt::ClickFocus);
}

void MacSelectableText::setText(const MacStyledText& text, qreal lineSpacing)
{
    // Returning before the document is touched also keeps the user's selection when the same text
    // is set again.
    if (text == m_text && lineSpacing == m_lineSpacing)
        return;
    m_text = text;
    m_lineSpacing = lineSpacing;
    m_document.clear();
    // The layout width, the measures and the natural size describe the old text; any of them left
    // over would give the new text a wrong size.
    m_laidOutFor.reset();
    m_measures.clear();
    m_naturalSize.reset();
    QTextCursor cursor(&m_document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(spacing);
    // Line feeds break lines inside one block; only a long line's continuation starts a block.
    const QList<qsizetype> breaks = continuations(text.plainText());
    qsizetype next = 0;  // the next continuation
    qsizetype at = 0;    // where the run starts in the plain text
    for (const MacStyledRun& run : text.runs()) {
        const QTextCharFormat format = charFormat(run);
        qsizetype from = 0;
        // Cuts the run at each continuation inside it. With runs of 10 and 8 characters and a
        // break at 12, the first goes in whole; for the second the break lies at 12 - 10 = 2, so
        // it goes in as 2 and 6 characters. A break exactly between two runs is taken by the later
        // one.
        for (; next < breaks.size() && breaks[next] < at + run.text.size(); ++next) {
            const qsizetype to = breaks[next] - at;
            cursor.insertText(run.text.sliced(from, to - from).replace(u'\n', QChar::LineSeparator), format);
            cursor.insertBlock(spacing, format);
            from = to;
        }
        cursor.insertText(run.text.sliced(from).replace(u'\n', QChar::LineSeparator), format);
        at += run.text.size();
    }
    // A fresh cursor selects nothing, so no selection carries over from the old text.
    m_selection = QTextCursor(&m_document);
    updateGeometry();
    update();
}

void MacSelectableText::setWraps(bool wraps)
{
    m_wraps = wraps;
    // The mode changes where lines break at the same width, so the recorded layout and measures no
    // longer hold.
    m_laidOutFor.reset();
    m_measures.clear();
    QTextOption option = m_document.defaultTextOption();
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_document.setDefaultTextOption(option);
    // Unwrapped text keeps the width of its hint, and its height does not depend on the width.
    QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void MacSelectableText::setInsets(const QMargins& insets)
{
    if (insets == m_insets)
        return;
    m_insets = insets;
    // Measures are kept by widget width, and the same widget width now leaves another width for
    // the text. The natural size is stored without insets and stays valid.
    m_measures.clear();
    updateGeometry();
    update();
}

QString MacSelectableText::selectedText() const
{
    return withLineFeeds(m_selection.selectedText());
}

void MacSelectableText::selectAll()
{
    m_selection.select(QTextCursor::Document);
    offerPrimarySelection();
    update();
}

qreal MacSelectableText::textWidth(qreal widgetWidth) const
{
    // A width of -1 lets the document run unwrapped. With insets of 10 on both sides, 200 leaves
    // 180 for the text, and 15 leaves 0 instead of -5.
    return m_wraps ? std::max<qreal>(0, widgetWidth - m_insets.left() - m_insets.right()) : -1;
}

qreal MacSelectableText::layOut(qreal widgetWidth) const
{
    // Setting any width, even the same one, lays the whole document out again.
    const qreal width = textWidth(widgetWidth);
    // Compares the text's width, not the widget's: unwrapped text has -1 for each widget width and
    // is not laid out again when the widget is resized.
    if (m_laidOutFor != width) {
        m_document.setTextWidth(width);
        m_laidOutFor = width;
    }
    return m_document.size().height();
}

// Keeps the latest width in front. The reference points into m_measures and the next call may move
// or drop its entry, so callers read it at once.
const MacSelectableText::Measure& MacSelectableText::measure(int width) const
{
    // Layouts ask about a few widths in turn as they settle.
    for (qsizetype at = 0; at < m_measures.size(); ++at) {
        if (m_measures[at].width == width) {
            m_measures.move(at, 0);
            return m_measures.first();
        }
    }
    const qreal height = layOut(width);
    // Stands in when the first block has no line to measure.
    qreal baseline = QFontMetricsF(m_document.defaultFont()).ascent();
    const QTextBlock first = m_document.begin();
    if (const QTextLayout* layout = first.layout(); layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(0);
        baseline = layout->position().y() + line.y() + line.ascent();
    }
    m_measures.prepend({width, height, baseline});
    if (m_measures.size() > RememberedWidths)
        m_measures.removeLast();
    return m_measures.first();
}

qreal MacSelectableText::firstBaseline(int width) const
{
    return m_insets.top() + measure(width).baseline;
}

int MacSelectableText::heightForWidth(int width) const
{
    return int(std::ceil(measure(width).height)) + m_insets.top() + m_insets.bottom();
}

QSize MacSelectableText::sizeHint() const
{
    if (!m_naturalSize) {
        // The natural size needs a layout without a width. Recording -1 makes the next measurement
        // or paint set its own width again.
        if (m_laidOutFor != -1) {
            m_document.setTextWidth(-1);
            m_laidOutFor = -1;
        }
        m_naturalSize = m_document.size();
    }
    return {int(std::ceil(m_naturalSize->width())) + m_insets.left() + m_insets.right(),
            int(std::ceil(m_naturalSize->height())) + m_insets.top() + m_insets.bottom()};
}

QSize MacSelectableText::minimumSizeHint() const
{
    // Unwrapped text cannot become narrower than its longest line; wrapped text may shrink down to
    // its insets.
    if (!m_wraps)
        return sizeHint();
    return {m_insets.left() + m_insets.right(), 0};
}

void MacSelectableText::paintEvent(QPaintEvent* event)
{
    // Measuring may have left the document at another width, so it is brought back to the widget's
    // before drawing.
    layOut(width());
    QPainter painter(this);
    painter.translate(m_insets.left(), m_insets.top());
    QAbstractTextDocumentLayout::PaintContext context;
    // The painter is moved by the insets, so the clip has to be moved the other way to be in the
    // document's coordinates.
    context.clip = QRectF(event->rect()).translated(-m_insets.left(), -m_insets.top());
    if (m_selection.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_selection;
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(float(SelectionOpacity));
        selection.format.setBackground(tint);
        context.selections.append(selection);
    }
    m_document.documentLayout()->draw(&painter, context);
}

void MacSelectableText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

int MacSelectableText::positionAt(const QPointF& point) const
{
    layOut(width());
    const int position = m_document.documentLayout()->hitTest(point - QPointF(m_insets.left(), m_insets.top()),
                                                              Qt::FuzzyHit);
    // hitTest answers -1 when it finds no position, which a cursor cannot take.
    return std::max(position, 0);
}

void MacSelectableText::mousePressEvent(QMouseEvent* event)
{
    // Other buttons leave the selection alone, so the context menu can still copy it.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Sets the anchor too, which drops the old selection and fixes the end that mouse moves extend
    // from.
    m_selection.setPosition(positionAt(event->position()));
    m_selecting = true;
    update();
    event->accept();
}

void MacSelectableText::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_selection.setPosition(positionAt(event->position()), QTextCursor::KeepAnchor);
    update();
    event->accept();
}

void MacSelectableText::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selecting && event->button() == Qt::LeftButton) {
        m_selecting = false;
        // Offered once when the drag ends, not at each move.
        offerPrimarySelection();
    }
    event->accept();
}

void MacSelectableText::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selection.setPosition(positionAt(event->position()));
    m_selection.select(QTextCursor::WordUnderCursor);
    // Mouse moves before the release must not replace the selected word with a drag.
    m_selecting = false;
    offerPrimarySelection();
    update();
    event->accept();
}

void MacSelectableText::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
    } else {
        // The base class ignores the key, so it goes on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void MacSelectableText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(localized("Copy"), this, &MacSelectableText::copySelection);
    copy->setEnabled(m_selection.hasSelection());
    menu.addAction(localized("Select All"), this, &MacSelectableText::selectAll);
    menu.exec(event->globalPos());
}

void MacSelectableText::copySelection() const
{
    // With nothing selected the clipboard keeps what it holds.
    if (m_selection.hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void MacSelectableText::offerPrimarySelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // macOS has no such selection clipboard, so nothing is written there; on X11 the text can be
    // pasted with the middle button.
    if (clipboard->supportsSelection() && m_selection.hasSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}
