#include "contentviews/MacSelectableText.h"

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

QString withLineFeeds(QString text)
{
    return text.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
}

}  // namespace

MacSelectableText::MacSelectableText(QWidget* parent)
    : QWidget(parent)
    , m_selection(&m_document)
{
    registerAccessibleInterface<MacSelectableText, HiddenAccessible>();
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    setWraps(true);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
}

void MacSelectableText::setText(const MacStyledText& text, qreal lineSpacing)
{
    if (text == m_text && lineSpacing == m_lineSpacing)
        return;
    m_text = text;
    m_lineSpacing = lineSpacing;
    m_document.clear();
    QTextCursor cursor(&m_document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(spacing);
    // One block of lines: a line feed would start a new block, and with it new spacing.
    for (const MacStyledRun& run : text.runs())
        cursor.insertText(QString(run.text).replace(u'\n', QChar::LineSeparator), charFormat(run));
    m_selection = QTextCursor(&m_document);
    updateGeometry();
    update();
}

void MacSelectableText::setWraps(bool wraps)
{
    m_wraps = wraps;
    QTextOption option = m_document.defaultTextOption();
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_document.setDefaultTextOption(option);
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

qreal MacSelectableText::layOut(qreal widgetWidth) const
{
    m_document.setTextWidth(m_wraps ? std::max<qreal>(0, widgetWidth - m_insets.left() - m_insets.right()) : -1);
    return m_document.size().height();
}

qreal MacSelectableText::firstBaseline(int width) const
{
    layOut(width);
    const QTextBlock first = m_document.begin();
    const QTextLayout* layout = first.layout();
    if (!layout || layout->lineCount() == 0)
        return m_insets.top() + QFontMetricsF(m_document.defaultFont()).ascent();
    const QTextLine line = layout->lineAt(0);
    return m_insets.top() + layout->position().y() + line.y() + line.ascent();
}

int MacSelectableText::heightForWidth(int width) const
{
    return int(std::ceil(layOut(width))) + m_insets.top() + m_insets.bottom();
}

QSize MacSelectableText::sizeHint() const
{
    m_document.setTextWidth(-1);
    const QSizeF natural = m_document.size();
    return {int(std::ceil(natural.width())) + m_insets.left() + m_insets.right(),
            int(std::ceil(natural.height())) + m_insets.top() + m_insets.bottom()};
}

QSize MacSelectableText::minimumSizeHint() const
{
    if (!m_wraps)
        return sizeHint();
    return {m_insets.left() + m_insets.right(), 0};
}

void MacSelectableText::paintEvent(QPaintEvent* event)
{
    layOut(width());
    QPainter painter(this);
    painter.translate(m_insets.left(), m_insets.top());
    QAbstractTextDocumentLayout::PaintContext context;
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
    return std::max(position, 0);
}

void MacSelectableText::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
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
    if (m_selection.hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void MacSelectableText::offerPrimarySelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && m_selection.hasSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}
