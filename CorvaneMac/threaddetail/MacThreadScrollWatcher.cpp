/*
 * Recomputes one flag from the scroll bar's position and end after each move or range change: with
 * an end of 500, 476 counts as the bottom and 475 does not.
 */
#include "threaddetail/MacThreadScrollWatcher.h"

#include <QScrollBar>

MacThreadScrollWatcher::MacThreadScrollWatcher(QScrollBar* bar, QObject* parent)
    : QObject(parent), m_bar(bar)
{
    connect(bar, &QScrollBar::valueChanged, this, &MacThreadScrollWatcher::evaluate);
    connect(bar, &QScrollBar::rangeChanged, this, &MacThreadScrollWatcher::evaluate);
}

void MacThreadScrollWatcher::evaluate()
{
    if (!m_bar)
        return;
    const bool atBottom = isAtBottom(m_bar->value(), m_bar->maximum());
    if (atBottom == m_atBottom)
        return;
    // Stored first, so that a slot calling atBottom() gets the new answer.
    m_atBottom = atBottom;
    Q_EMIT atBottomChanged(atBottom);
}
