#pragma once

#include <QList>
#include <QRectF>

class QWidget;

// The rectangles of a window's content that must stay clickable while the window lets clicks pass
// through. A view reports its own rectangle by marking itself interactive; the window's root view
// collects the marks of every visible view below it.
namespace MacInteractiveRegions {

// Marks `view` (or, with false, stops marking it) as a rectangle that takes the pointer.
void setInteractive(QWidget* view, bool interactive = true);
bool isInteractive(const QWidget* view);

// The rectangles of every visible marked view below `root` (itself included), in the root's
// coordinates (origin at its top left), in the order of the widget tree.
QList<QRectF> collect(const QWidget& root);

}  // namespace MacInteractiveRegions
