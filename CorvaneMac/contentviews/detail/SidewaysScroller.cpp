/*
 * Holds a content widget at its own size hint and reports a height that depends on the width
 * offered. contentResized() applies the hint and asks the layout to measure again; the size
 * methods then read the content's actual size, so it has to run after each change of the hint.
 */
#include "contentviews/detail/SidewaysScroller.h"

#include "design/MacEnvironment.h"
#include "design/MacScrollBarStyle.h"

SidewaysScroller::SidewaysScroller(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(content);
    // Both are transparent: the block around them draws the background (setWidget fills it).
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Needs the content set above, since it resizes through widget().
    contentResized();
}

void SidewaysScroller::setBarInk(const std::optional<QColor>& ink)
{
    MacEnvironment::write<MacScrollBarInkKey>(this, ink);
}

void SidewaysScroller::contentResized()
{
    widget()->resize(widget()->sizeHint());
    updateGeometry();
}

bool SidewaysScroller::scrollsAt(int width) const
{
    return widget()->width() > width;
}

int SidewaysScroller::heightForWidth(int width) const
{
    // Content 500 wide in a width of 300 adds the bar's thickness; in a width of 500 it adds
    // nothing.
    return widget()->height() + (scrollsAt(width) ? MacScrollBarStyle::Thickness : 0);
}

QSize SidewaysScroller::sizeHint() const
{
    return widget()->size();
}

QSize SidewaysScroller::minimumSizeHint() const
{
    return {0, widget()->height()};
}
