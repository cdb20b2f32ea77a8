/*
 * Builds a style sheet for one scroll bar, choosing the property names by its orientation, and
 * sets it on the bar.
 */
#include "contentviews/detail/ThinScrollBar.h"

#include <QScrollBar>

using namespace Qt::StringLiterals;

void styleThinScrollBar(QScrollBar* bar, const QColor& handle)
{
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    const QString kind = horizontal ? u"horizontal"_s : u"vertical"_s;
    const QString thickness = horizontal ? u"height"_s : u"width"_s;
    const QString length = horizontal ? u"min-width"_s : u"min-height"_s;
    // The arg() calls fill the lowest remaining place numbers in turn, so their order matters. The
    // handle's 1 px margins leave 5 of the 7 px, and (7 - 2) / 2 rounds down to a radius of 2;
    // HexArgb keeps the colour's alpha.
    bar->setStyleSheet(u"QScrollBar:%1 { %2: %3px; background: transparent; margin: 0; border: none; }"
                       "QScrollBar::handle:%1 { background: %4; border-radius: %5px; %6: 24px; margin: 1px; }"
                       "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { width: 0; height: 0; border: none; }"
                       "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: transparent; }"_s
                           .arg(kind, thickness)
                           .arg(ThinScrollBarThickness)
                           .arg(handle.name(QColor::HexArgb))
                           .arg((ThinScrollBarThickness - 2) / 2)
                           .arg(length));
}
