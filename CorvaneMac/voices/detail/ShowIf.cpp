/*
 * Hides a widget, shows it inside its parent or, without a parent, clears the explicit mark that
 * hide() leaves.
 */
#include "voices/detail/ShowIf.h"

#include <QWidget>

void showIf(QWidget* widget, bool shown)
{
    if (!shown) {
        widget->hide();
        return;
    }
    if (widget->parentWidget())
        widget->show();
    else
        widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}
