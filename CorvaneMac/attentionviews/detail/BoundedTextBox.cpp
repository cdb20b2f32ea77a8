/*
 * Makes a text edit report a height that follows its text up to a maximum, so a parent layout can
 * size it like a wrapping label. The size hints and resizeEvent() go through heightForWidth(),
 * which caps what textHeight() measures. A changed text, or a resize that leaves the wrong height,
 * asks the layout to measure again.
 */
#include "attentionviews/detail/BoundedTextBox.h"

#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

BoundedTextBox::BoundedTextBox(qreal maximumTextHeight, QWidget* parent)
    : QTextEdit(parent)
    , m_maximum(maximumTextHeight)
{
    setReadOnly(true);
    setAcceptRichText(false);
    // Selected and copied with the pointer; not a stop of the Tab chain, so it never shows a caret.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumHeight(int(std::ceil(m_maximum)));
}

void BoundedTextBox::setShownText(const QString& text)
{
    // setPlainText() would drop the reader's selection, so an unchanged text is left alone.
    if (text == toPlainText())
        return;
    setPlainText(text);
    updateGeometry();
}

qreal BoundedTextBox::textHeight(int width) const
{
    // Measured on a clone, because giving the shown document another width would disturb its own
    // layout.
    const std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    // QTextDocument takes a negative width as no wrapping at all, hence the minimum of 1.
    measure->setTextWidth(std::max(1, width));
    return measure->size().height();
}

bool BoundedTextBox::scrolls() const
{
    return textHeight(width()) > m_maximum;
}

int BoundedTextBox::heightForWidth(int width) const
{
    // With a maximum of 120, a text 80.4 high gives 81 and one 300 high gives 120.
    return int(std::ceil(std::min(textHeight(width), m_maximum)));
}

QSize BoundedTextBox::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), heightForWidth(width())};
}

QSize BoundedTextBox::minimumSizeHint() const
{
    // The height of its longest line unwrapped: layouts ask heightForWidth at the width they give.
    return {0, heightForWidth(QWIDGETSIZE_MAX)};
}

void BoundedTextBox::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    const int wanted = heightForWidth(width());
    if (wanted != height())
        updateGeometry();
}
