#pragma once

#include "content/MacStyledText.h"

#include <QMargins>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <optional>

// Read-only styled text of a message: wrapped to the width it is given and never cut, or kept on
// whole lines (code). Its text can be selected with the mouse (drag, double-click for a word) or
// the keyboard (select all) and copied (the copy shortcut, the context menu, and the primary
// selection on X11). It holds no anchor, so nothing in it can be activated or opened.
// Screen readers read it through the message it belongs to.
//
// The text is laid out once for each width it is shown at, not on every paint or question about
// its size. A line longer than MarkdownPortions::LongLine continues on the next line, so no line
// costs more than that to lay out or draw; copying it gives the line unbroken.
class MacSelectableText final : public QWidget {
    Q_OBJECT

public:
    explicit MacSelectableText(QWidget* parent = nullptr);

    // Shows the text with `lineSpacing` points between its lines. The same text and spacing keep
    // the selection; any other drop it. Line feeds break lines.
    void setText(const MacStyledText& text, qreal lineSpacing);
    const MacStyledText& text() const { return m_text; }
    // Wrapping (the default) follows the width; without it the text keeps its natural width.
    void setWraps(bool wraps);
    // Room around the text, inside the widget.
    void setInsets(const QMargins& insets);

    // The laid-out text; its character formats carry the runs' fonts and colours.
    const QTextDocument& document() const { return m_document; }
    // The selection as plain text with line feeds; empty without one.
    QString selectedText() const;
    void selectAll();
    // The first line's baseline from the widget's top, for a widget of this width.
    qreal firstBaseline(int width) const;

    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // What the text measures at one widget width.
    struct Measure {
        int width = -1;
        qreal height = 0;
        qreal baseline = 0;
    };

    // Lays the text out for a widget of this width, unless it is already; returns the text's height.
    qreal layOut(qreal widgetWidth) const;
    // The text's width for a widget this wide: none (-1) when it keeps its natural width.
    qreal textWidth(qreal widgetWidth) const;
    const Measure& measure(int width) const;
    int positionAt(const QPointF& point) const;
    void copySelection() const;
    void offerPrimarySelection() const;

    MacStyledText m_text;
    qreal m_lineSpacing = 0;
    bool m_wraps = true;
    QMargins m_insets;
    // Laid out lazily for whichever width is asked about, so it is mutable.
    mutable QTextDocument m_document;
    mutable std::optional<qreal> m_laidOutFor;  // the text width of the document's layout
    mutable QList<Measure> m_measures;           // at the last few widths measured, newest first
    mutable std::optional<QSizeF> m_naturalSize;
    QTextCursor m_selection;
    bool m_selecting = false;
};
