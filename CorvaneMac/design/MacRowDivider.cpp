#include "design/MacRowDivider.h"

#include "design/MacEnvironment.h"
#include "design/MacPalette.h"

#include <QPainter>

MacRowDivider::MacRowDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The separator colour follows the appearance; observing repaints on its changes.
    MacEnvironment::observe(this, [] {});
}

void MacRowDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), MacPalette::separator.resolve(this));
}
