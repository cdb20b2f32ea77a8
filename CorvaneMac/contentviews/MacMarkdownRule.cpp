/*
 * Paints a horizontal line in the stored colour and asks for a fixed height that holds the line
 * and its padding.
 */
#include "contentviews/MacMarkdownRule.h"

#include <QPainter>

namespace {

constexpr int Padding = 2;
constexpr int LineHeight = 1;

}  // namespace

MacMarkdownRule::MacMarkdownRule(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MacMarkdownRule::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

QSize MacMarkdownRule::sizeHint() const
{
    // The height is 2 + 1 + 2 = 5; the width is left to the layout.
    return {0, Padding + LineHeight + Padding};
}

void MacMarkdownRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, Padding, width(), LineHeight), m_colour);
}
