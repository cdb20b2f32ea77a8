/*
 * Sets up a label that shows markup literally and reports itself invisible to accessibility.
 */
#include "contentviews/detail/DecorativeLabel.h"

#include "design/AccessibleFactory.h"

DecorativeLabel::DecorativeLabel(QWidget* parent)
    : QLabel(parent)
{
    registerAccessibleInterface<DecorativeLabel, HiddenAccessible>();
    setTextFormat(Qt::PlainText);
}
