/*
 * Stores the interactive mark as a dynamic property on each widget and gathers the marked
 * rectangles by walking the tree depth first, a parent before its children.
 */
#include "shell/MacInteractiveRegions.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* InteractiveProperty = "MacInteractiveRegion";

void collectBelow(const QWidget& root, const QWidget& view, QList<QRectF>& regions)
{
    // The root counts as shown: it reports for the window being laid out.
    if (&view != &root && !view.isVisibleTo(&root))
        return;
    // A marked view inside another marked one adds its own rectangle too, so the list may overlap.
    if (MacInteractiveRegions::isInteractive(&view))
        regions.append(QRectF(QRect(view.mapTo(&root, QPoint(0, 0)), view.size())));
    // Child windows have a surface of their own, so their rectangles do not belong to this one.
    for (const QObject* child : view.children()) {
        if (child->isWidgetType() && !static_cast<const QWidget*>(child)->isWindow())
            collectBelow(root, *static_cast<const QWidget*>(child), regions);
    }
}

}  // namespace

namespace MacInteractiveRegions {

void setInteractive(QWidget* view, bool interactive)
{
    // An invalid QVariant removes the dynamic property instead of storing false.
    view->setProperty(InteractiveProperty, interactive ? QVariant(true) : QVariant());
}

bool isInteractive(const QWidget* view)
{
    return view->property(InteractiveProperty).toBool();
}

QList<QRectF> collect(const QWidget& root)
{
    QList<QRectF> regions;
    collectBelow(root, root, regions);
    return regions;
}

}  // namespace MacInteractiveRegions
