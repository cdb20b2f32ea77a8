#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Rows of controls that share their width equally (the segments of a segmented control, the cards
// of the glass theme picker).
namespace EqualRow {

// Places widgets side by side across row in equal widths, spacing apart, each as tall as the row.
// Edges are rounded to whole pixels so that neighbours never overlap or leave a gap.
template <typename Widget>
void place(const QList<Widget*>& widgets, const QRectF& row, qreal spacing)
{
    const qsizetype count = widgets.size();
    if (count == 0)
        return;
    const qreal width = std::max<qreal>((row.width() - spacing * qreal(count - 1)) / qreal(count), 0);
    const int top = int(std::round(row.top()));
    const int height = int(std::round(row.bottom())) - top;
    for (qsizetype index = 0; index < count; ++index) {
        const qreal left = row.left() + qreal(index) * (width + spacing);
        const int x = int(std::round(left));
        widgets[index]->setGeometry(x, top, int(std::round(left + width)) - x, height);
    }
}

// The size a row needs so that every widget gets at least its size hint.
template <typename Widget>
QSizeF hint(const QList<Widget*>& widgets, qreal spacing)
{
    qreal widest = 0;
    qreal tallest = 0;
    for (const Widget* widget : widgets) {
        widest = std::max<qreal>(widest, widget->sizeHint().width());
        tallest = std::max<qreal>(tallest, widget->sizeHint().height());
    }
    const qsizetype count = widgets.size();
    return {widest * qreal(count) + spacing * qreal(std::max<qsizetype>(count - 1, 0)), tallest};
}

}  // namespace EqualRow
