/*
 * Draws one line of text in either of two kinds. setText() and resizeEvent() both refresh the
 * shown string through elide(), and paintEvent() draws only that string. The number kind is
 * measured and drawn through m_digits and is not cut; the other uses plain font metrics and
 * depends on the current width.
 */
#include "contentviews/detail/LightboxLabels.h"

#include "design/AccessibleFactory.h"

#include <QPainter>

#include <cmath>

namespace {

class LabelAccessible final : public QAccessibleWidget {
public:
    explicit LabelAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
};

}  // namespace

LightboxLabel::LightboxLabel(Kind kind, const QFont& font, const QColor& colour, qreal minimumWidth, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_font(font)
    , m_colour(colour)
    , m_minimumWidth(minimumWidth)
    , m_digits(font)
{
    registerAccessibleInterface<LightboxLabel, LabelAccessible>();
    // Ignored lets the layout give the elided kind any width, whatever its hint; the number stays
    // at its hint.
    setSizePolicy(kind == Kind::middleElided ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LightboxLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
    update();
}

void LightboxLabel::elide()
{
    m_shown = m_kind == Kind::centredNumber ? m_text : QFontMetricsF(m_font).elidedText(m_text, Qt::ElideMiddle, width());
}

void LightboxLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

QSize LightboxLabel::sizeHint() const
{
    const qreal textWidth = m_kind == Kind::centredNumber ? m_digits.width(m_text)
                                                           : QFontMetricsF(m_font).horizontalAdvance(m_text);
    // A minimum of 40 holds the width at 40 while the text measures 33, and lets it grow only past
    // that.
    return {int(std::ceil(std::max(m_minimumWidth, textWidth))), int(std::ceil(m_digits.height()))};
}

QSize LightboxLabel::minimumSizeHint() const
{
    // Zero width lets the text be cut; the number must keep its full width.
    return m_kind == Kind::centredNumber ? sizeHint() : QSize(0, sizeHint().height());
}

void LightboxLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    if (m_kind == Kind::centredNumber) {
        m_digits.draw(painter, rect(), Qt::AlignHCenter, m_shown);
        return;
    }
    painter.setFont(m_font);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shown);
}
