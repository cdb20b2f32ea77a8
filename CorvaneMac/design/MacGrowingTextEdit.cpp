#include "design/MacGrowingTextEdit.h"

#include "design/LayoutMetrics.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacUIScale.h"

#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

MacGrowingTextEdit::MacGrowingTextEdit(Metrics metrics, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_metrics(metrics)
{
    setFrameShape(QFrame::NoFrame);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &MacGrowingTextEdit::fitHeight);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

void MacGrowingTextEdit::setPlaceholder(const QString& placeholder)
{
    if (placeholderText() == placeholder)
        return;
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    fitHeight();
}

qreal MacGrowingTextEdit::scaled(qreal points) const
{
    return m_metrics.scaled ? scaledSize(points, m_scale) : points;
}

void MacGrowingTextEdit::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    m_scale = environment.scale;
    setFont(macFont(scaled(m_metrics.textPoints), QFont::Normal));
    QPalette colours = palette();
    colours.setColor(QPalette::Text, environment.colour(MacPalette::ink));
    colours.setColor(QPalette::PlaceholderText, environment.colour(MacPalette::inkTertiary));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    const int horizontal = LayoutMetrics::pixels(scaled(m_metrics.horizontalPadding));
    const int vertical = LayoutMetrics::pixels(scaled(m_metrics.verticalPadding));
    setViewportMargins(horizontal, vertical, horizontal, vertical);
    fitHeight();
}

int MacGrowingTextEdit::textLines() const
{
    // Before it has a width, the field wraps nothing.
    const qreal width = viewport()->width() > 0 ? qreal(viewport()->width() - cursorWidth()) : qreal(INT_MAX);
    const QTextOption option = document()->defaultTextOption();
    // An empty field is as tall as its placeholder, which wraps like text.
    const QStringList paragraphs = document()->isEmpty() ? QStringList{placeholderText()}
                                                         : toPlainText().split(QChar::LineFeed);
    int lines = 0;
    // Counted apart from the editor's own layout, which lays out blocks only as they are shown.
    for (qsizetype index = 0; index < paragraphs.size() && lines <= m_metrics.maximumLines; ++index) {
        QTextLayout layout(paragraphs[index], font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return std::max(lines, 1);
}

qreal MacGrowingTextEdit::lineHeight() const
{
    // As the editor stacks its lines: leading included, each line's height rounded up to whole
    // pixels. Rows of the font's bare height leave the last line short of room, and the field
    // scrolls its first lines away.
    QTextLayout layout(QStringLiteral(" "), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return line.height();
}

void MacGrowingTextEdit::fitHeight()
{
    m_shownLines = std::clamp(textLines(), m_metrics.minimumLines, m_metrics.maximumLines);
    const qreal text = m_shownLines * lineHeight();
    const qreal height =
        std::max(text + 2 * LayoutMetrics::pixels(scaled(m_metrics.verticalPadding)), scaled(m_metrics.minimumHeight));
    setFixedHeight(int(std::ceil(height)));
}

void MacGrowingTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();  // wrapped lines follow the width
}
