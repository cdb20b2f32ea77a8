#pragma once

#include "content/MacStyledText.h"
#include "design/MacMonospacedDigits.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <variant>

class MacSelectableText;

// Texts of a message each set beside a mark: the items of a bullet, task or numbered list beside
// their bullet, box or number (aligned on the first line's baseline), or a quote beside its bar
// (as tall as the text). Marks are drawn, so screen readers pass over them; texts are selectable
// and wrap. Rows are kept by position: new rows update the texts in place.
class MacMarkdownRowsView final : public QWidget {
    Q_OBJECT

public:
    // Text centred in its box ("•"), or ending at its right edge ("12."), digits of one width.
    struct TextMark {
        QString text;
        QFont font;
        QColor colour;
        qreal minimumWidth = 0;  // the box grows to fit wider text
        Qt::Alignment alignment = Qt::AlignHCenter;
    };
    // One of our symbols drawn the size of a font of `points`, centred in its box.
    struct SymbolMark {
        QString name;
        qreal points = 0;
        QColor colour;
        qreal boxWidth = 0;
    };
    // A rounded bar as tall as the text.
    struct BarMark {
        QColor colour;
        qreal width = 0;
        qreal radius = 0;
    };
    using Mark = std::variant<TextMark, SymbolMark, BarMark>;

    struct Row {
        MacStyledText text;
        Mark mark;
    };
    struct Spacing {
        qreal rows = 0;         // between rows
        qreal gutter = 0;       // between mark and text
        int leading = 0;        // before the marks
        int vertical = 0;       // above the first row and below the last
        qreal lineSpacing = 0;  // between the lines of a text
    };

    explicit MacMarkdownRowsView(QWidget* parent = nullptr);

    void setRows(const QList<Row>& rows, const Spacing& spacing);
    qsizetype rowCount() const { return m_rows.size(); }
    MacSelectableText* rowText(qsizetype row) const { return m_texts.at(row); }
    const Mark& mark(qsizetype row) const { return m_rows.at(row).mark; }
    // Where the row's mark is drawn; set by the last layout.
    QRectF markRect(qsizetype row) const { return m_markRects.value(row); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct MarkMetrics {
        qreal width = 0;
        qreal ascent = 0;  // above the baseline; bars have none
        qreal height = 0;
    };

    // A row's mark measured once, with what drawing it needs.
    struct PreparedMark {
        MarkMetrics metrics;
        std::optional<MacMonospacedDigits> digits;  // text marks
        mutable QPixmap symbol;                     // symbol marks, drawn for the screen in use
    };
    struct Placement {
        QList<QRect> texts;
        QList<QRectF> marks;
        qreal height = 0;
    };

    static PreparedMark prepare(const Mark& mark);
    // Where texts and marks go in a view of this width, and the height it takes.
    Placement place(int width) const;
    void paintMark(QPainter& painter, qsizetype row) const;

    QList<Row> m_rows;
    QList<PreparedMark> m_marks;
    Spacing m_spacing;
    QList<MacSelectableText*> m_texts;
    QList<QRectF> m_markRects;
};
